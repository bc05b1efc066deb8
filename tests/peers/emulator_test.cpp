// Tests of the player emulator itself, driven by a bare client: what it refuses, the dialogue
// it plays, what it records, and how each fault shows on the wire. Test thread plus the
// emulator's serving thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/raw_client.h"
#include "tests/support/dialogue.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

using namespace std::chrono_literals;
using emu::Escaped;
using emu::TFault;
using peers::TRawClient;
using peers::TReadEnd;

constexpr auto kLimit = 5s;
const std::vector<std::string>& kScript = dialogue::kScript;

// Each test its own address, so a lingering socket of one never meets the next.
emu::TPlayerOptions On(const char* Address, TFault Fault = TFault::None) {
  emu::TPlayerOptions options;
  options.Address = Address;
  options.Port = 0;
  options.Fault = Fault;
  return options;
}

// Whether a client gets through to Address:Port.
bool Connects(const std::string& Address, int Port) {
  try {
    TRawClient client(Address, Port);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// A port where nothing listens on any address, from an emulator that listened there and stopped.
int FreePort() {
  emu::TPlayerEmulator probe(On("127.0.0.60"));
  probe.Start();
  return probe.BoundPort();
}

// Every spelling but the one canonical form of a 127.x address, among them those that other
// parsers take for 127.0.0.1 (octal, short, one number) or for the wildcard address.
TEST(PlayerEmulatorTest, RefusesEveryAddressButOneCanonicalLoopbackAddress) {
  const std::vector<std::string> refused = {
      "127.0.0.01", "127.1", "0177.0.0.1", "2130706433", "127.0.0.1.5", " 127.0.0.1",
      "127.0.0.1 ", "0.0.0.0", "localhost", "192.0.2.1", "", "::1", "128.0.0.1", "127.0.0",
      "127.0.0.256", "127.0.0.01x", "127..0.1", "127.0.0.1.", "127.0.0.1\n", "127.0.0.+1",
      "0x7f.0.0.1", "127.000.0.1", "1127.0.0.1", std::string("127.0.0.1\0", 10)};
  const int port = FreePort();
  for (const std::string& address : refused) {
    SCOPED_TRACE("'" + Escaped(address) + "'");
    auto options = On("");
    options.Address = address;  // a NUL and all
    options.Port = port;
    std::optional<emu::TPlayerEmulator> player;
    EXPECT_THROW(player.emplace(options), std::invalid_argument);
    if (player) {
      // Accepted after all: started, so the probes show where it would have listened.
      EXPECT_NO_THROW(player->Start());
    }
    EXPECT_FALSE(Connects("127.0.0.1", port)) << "listening on 127.0.0.1 or every address";
    EXPECT_FALSE(Connects("127.0.0.2", port)) << "listening on every address";
  }
}

// A test's own LAN may use documentation addresses, and only those, written the one way.
TEST(PlayerEmulatorTest, TestLanTakesDocumentationAddressesAndNothingElse) {
  struct TCase { const char* Address; bool Taken; };
  const TCase cases[] = {
      {"192.0.2.77", true},     {"198.51.100.1", true},  {"127.0.0.5", true},
      {"192.0.2.077", false},   {"192.0.3.1", false},    {"198.51.101.1", false},
      {"203.0.113.1", false},   {"192.168.1.12", false}, {"10.0.0.1", false},
      {"0.0.0.0", false},       {"192.0.2", false},      {"198.51.100.1 ", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Address);
    EXPECT_EQ(emu::ParseLoopbackAddress(c.Address, true).has_value(), c.Taken);
    // Without the permission only loopback.
    EXPECT_EQ(emu::ParseLoopbackAddress(c.Address).has_value(), std::string_view(c.Address) == "127.0.0.5");
  }
}

// The canonical spelling listens on exactly that address: a client dialling another loopback
// address on the same port is refused, so the socket is bound neither to 0.0.0.0 nor elsewhere.
TEST(PlayerEmulatorTest, ListensOnExactlyItsAddress) {
  const struct {
    const char* Address;
    const char* Other;
  } cases[] = {{"127.0.0.61", "127.0.0.62"},
               {"127.10.200.3", "127.10.200.4"},
               {"127.255.255.254", "127.255.255.253"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Address);
    emu::TPlayerEmulator player(On(row.Address, TFault::Silence));
    player.Start();
    EXPECT_FALSE(Connects(row.Other, player.BoundPort()));
    EXPECT_FALSE(Connects("127.0.0.1", player.BoundPort()));
    EXPECT_TRUE(Connects(row.Address, player.BoundPort()));
  }
}

// The faults that keep the whole dialogue: the same texts reach the client (in one write or
// many) and the same client bytes are recorded.
struct TDialogueCase {
  const char* Name;
  TFault Fault;
  const char* Address;
};

void PrintTo(const TDialogueCase& row, std::ostream* Out) { *Out << row.Name; }

class PlayerDialogueTest : public testing::TestWithParam<TDialogueCase> {};

TEST_P(PlayerDialogueTest, PlaysTheWholeSessionAndRecordsTheClient) {
  const TDialogueCase& row = GetParam();
  emu::TPlayerEmulator player(On(row.Address, row.Fault));
  player.Start();
  TRawClient client(row.Address, player.BoundPort());
  const auto texts = emu::SessionTexts(row.Fault == TFault::Cp1251Output);
  if (row.Fault == TFault::Cp1251Output) {
    // Else the case would not show that 0xFF data bytes survive the wire.
    ASSERT_NE(texts[0].find('\xFF'), std::string::npos);
  }

  const std::vector<std::string> sent = dialogue::ClientLines("qxv");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    if (i == 0 && row.Fault == TFault::Flood) {
      ASSERT_EQ(client.ReadUntil("player login: ", kLimit), TReadEnd::Data) << Escaped(client.Text());
      const std::string text = client.TakeText();
      EXPECT_GT(text.size(), 1024u * 1024u);
      EXPECT_EQ(text.find("ogin:"), text.size() - std::string_view("ogin: ").size()) << "a prompt pattern inside the flood";
    } else {
      ASSERT_EQ(client.ReadUntil(texts[i], kLimit), TReadEnd::Data) << Escaped(client.Text());
      EXPECT_EQ(Escaped(client.TakeText()), Escaped(texts[i]));
    }
    client.Send(sent[i] + "\r\n");
  }
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  EXPECT_EQ(Escaped(client.Text()), "");
  ASSERT_TRUE(player.WaitForSessions(1, kLimit));
  EXPECT_EQ(player.ClientCloses(), 0);

  EXPECT_EQ(Escaped(player.Received()), Escaped(dialogue::kNegotiationReplies + dialogue::ClientWire("qxv")));
  EXPECT_EQ(player.Lines(), sent);
}

INSTANTIATE_TEST_SUITE_P(Faults, PlayerDialogueTest,
                         testing::Values(TDialogueCase{"None", TFault::None, "127.0.0.50"},
                                         TDialogueCase{"SplitPrompt", TFault::SplitPrompt, "127.0.0.51"},
                                         TDialogueCase{"BytePerWrite", TFault::BytePerWrite, "127.0.0.52"},
                                         TDialogueCase{"Flood", TFault::Flood, "127.0.0.53"},
                                         TDialogueCase{"Cp1251Output", TFault::Cp1251Output, "127.0.0.54"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Holds the emulator after each of its writes until the test has read it, so that no read can
// join two writes: read by read, the client sees the emulator's writes one at a time. The
// emulator's serving thread waits in Written; the test's thread takes and releases.
class TWriteGate {
 public:
  ~TWriteGate() { Open(); }

  // Serving thread, as the emulator's AfterWrite.
  void Written(std::string_view Raw) {
    std::unique_lock<std::mutex> lock(Mutex_);
    Writes_.emplace_back(Raw);
    Changed_.notify_all();
    Changed_.wait_for(lock, kLimit, [&] { return Open_ || Released_ == Writes_.size(); });
  }

  // Test thread: the next write, once the emulator has made it; nothing when none came in time.
  std::optional<std::string> Next() {
    std::unique_lock<std::mutex> lock(Mutex_);
    if (!Changed_.wait_for(lock, kLimit, [&] { return Writes_.size() > Taken_; })) return std::nullopt;
    return Writes_[Taken_++];
  }

  // Test thread: the emulator may go on past the writes taken so far.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      Released_ = Taken_;
    }
    Changed_.notify_all();
  }

  // From now on no write waits: the test is over, or it gave up.
  void Open() {
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      Open_ = true;
    }
    Changed_.notify_all();
  }

 private:
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::vector<std::string> Writes_;  // guarded by Mutex_, as are the counts below
  std::size_t Taken_ = 0, Released_ = 0;
  bool Open_ = false;
};

// What the client read, read by read, until its text ended with a text of the session.
struct TReads {
  std::vector<std::string> Raw;   // every read as it came on the wire
  std::vector<std::string> Text;  // the text of each read that held any
};

// Reads the emulator's writes one at a time, each released only once read, until the client's
// text ends with Wanted. Each read must be exactly the one write it waited for.
TReads ReadWrites(TRawClient& Client, TWriteGate& Gate, const std::string& Wanted) {
  TReads reads;
  while (!Client.Text().ends_with(Wanted)) {
    const std::optional<std::string> write = Gate.Next();
    if (!write) {
      ADD_FAILURE() << "the emulator wrote nothing more; the client has " << Escaped(Client.Text());
      break;
    }
    const std::size_t raw = Client.Raw().size(), text = Client.Text().size();
    if (Client.ReadOnce(kLimit) != TReadEnd::Data) {
      ADD_FAILURE() << "the write " << Escaped(*write) << " never came";
      break;
    }
    reads.Raw.push_back(Client.Raw().substr(raw));
    EXPECT_EQ(Escaped(reads.Raw.back()), Escaped(*write)) << "a read that is not the one write made";
    if (Client.Text().size() > text) reads.Text.push_back(Client.Text().substr(text));
    Gate.Release();
  }
  return reads;
}

// How the emulator cuts its texts into writes: whole, each prompt cut inside its pattern, or
// every byte (Telnet commands too) apart.
enum class TCut { Whole, InsidePattern, EveryByte };

struct TWriteCase {
  const char* Name;
  TFault Fault;
  const char* Address;
  TCut Cut;
};

void PrintTo(const TWriteCase& row, std::ostream* Out) { *Out << row.Name; }

class PlayerWriteTest : public testing::TestWithParam<TWriteCase> {};

// The client reads each write on its own (the gate holds the emulator until it has), so the
// reads show where the emulator cut its texts.
TEST_P(PlayerWriteTest, CutsEachTextWhereItsFaultSays) {
  const TWriteCase& row = GetParam();
  TWriteGate gate;
  emu::TPlayerOptions options = On(row.Address, row.Fault);
  options.AfterWrite = [&gate](std::string_view Raw) { gate.Written(Raw); };
  emu::TPlayerEmulator player(options);
  player.Start();
  TRawClient client(row.Address, player.BoundPort());

  const auto texts = emu::SessionTexts();
  const std::vector<std::string> sent = dialogue::ClientLines("qxv");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("text " + std::to_string(i) + " " + Escaped(texts[i]));
    const std::string_view pattern = i == 0   ? dialogue::kLoginPattern
                                     : i == 1 ? dialogue::kPasswordPattern
                                              : dialogue::kShellPattern;
    const std::size_t before = client.Text().size();
    const TReads reads = ReadWrites(client, gate, texts[i]);
    ASSERT_EQ(Escaped(client.TakeText().substr(before)), Escaped(texts[i]));
    switch (row.Cut) {
      case TCut::Whole:
        EXPECT_EQ(reads.Text, std::vector<std::string>{texts[i]});
        break;
      case TCut::InsidePattern:
        // The first read ends inside the prompt's pattern: neither read holds it whole.
        ASSERT_EQ(reads.Text.size(), 2u);
        EXPECT_EQ(reads.Text[0] + reads.Text[1], texts[i]);
        EXPECT_EQ(reads.Text[0].find(pattern), std::string::npos) << Escaped(reads.Text[0]);
        EXPECT_EQ(reads.Text[1].find(pattern), std::string::npos) << Escaped(reads.Text[1]);
        break;
      case TCut::EveryByte:
        EXPECT_EQ(reads.Text.size(), texts[i].size());
        for (const std::string& read : reads.Raw) EXPECT_EQ(read.size(), 1u) << Escaped(read);
        break;
    }
    client.Send(sent[i] + "\r\n");
  }
  gate.Open();
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  EXPECT_EQ(player.Lines(), sent);
}

INSTANTIATE_TEST_SUITE_P(Faults, PlayerWriteTest,
                         testing::Values(TWriteCase{"None", TFault::None, "127.0.0.150", TCut::Whole},
                                         TWriteCase{"SplitPrompt", TFault::SplitPrompt, "127.0.0.151", TCut::InsidePattern},
                                         TWriteCase{"BytePerWrite", TFault::BytePerWrite, "127.0.0.152", TCut::EveryByte}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Logs in up to the shell prompt (or as far as Stop says), answering as the program does.
void LogIn(TRawClient& Client, const std::string& Password = "qxv") {
  const auto texts = emu::SessionTexts();
  ASSERT_EQ(Client.ReadUntil(texts[0], kLimit), TReadEnd::Data) << Escaped(Client.Text());
  Client.Send("root\r\n");
  ASSERT_EQ(Client.ReadUntil(texts[1], kLimit), TReadEnd::Data) << Escaped(Client.Text());
  Client.TakeText();
  Client.Send(Password + "\r\n");
}

TEST(PlayerFaultTest, RefusesAWrongPasswordAndEveryPasswordUnderWrongPassword) {
  struct {
    TFault Fault;
    const char* Password;
  } const cases[] = {{TFault::None, "qxw"}, {TFault::WrongPassword, "qxv"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Password);
    emu::TPlayerEmulator player(On("127.0.0.55", row.Fault));
    player.Start();
    TRawClient client("127.0.0.55", player.BoundPort());
    LogIn(client, row.Password);
    const std::string again = "\r\nLogin incorrect\r\nplayer login: ";
    ASSERT_EQ(client.ReadUntil(again, kLimit), TReadEnd::Data) << Escaped(client.Text());
    EXPECT_EQ(Escaped(client.Text()), Escaped(again));
  }
}

// A 0xFF data byte comes doubled on the wire (IAC IAC, RFC 854), and the emulator takes it as the
// letter: the CP1251 password "яблоко" ("я" is 0xFF) works only so; sent single, IAC 0xE1 is a
// command and the password is wrong.
TEST(PlayerFaultTest, APasswordWithYaNeedsItsIacDoubled) {
  const std::string ya = "\xFF\xE1\xEB\xEE\xEA\xEE";
  const struct {
    const char* Why;
    std::string Sent;
    std::string Answer;
  } cases[] = {
      {"doubled", "\xFF" + ya, dialogue::kShellPrompt},
      {"single", ya, "\r\nLogin incorrect\r\nplayer login: "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Why);
    emu::TPlayerOptions options = On("127.0.0.68");
    options.Password = ya;
    emu::TPlayerEmulator player(options);
    player.Start();
    TRawClient client("127.0.0.68", player.BoundPort());
    LogIn(client, row.Sent);
    ASSERT_EQ(client.ReadUntil(row.Answer, kLimit), TReadEnd::Data) << Escaped(client.Text());
    EXPECT_EQ(Escaped(client.Text()), Escaped(row.Answer));
  }
}

TEST(PlayerFaultTest, ClosesRightAfterTheUserName) {
  emu::TPlayerEmulator player(On("127.0.0.56", TFault::CloseAfterLogin));
  player.Start();
  TRawClient client("127.0.0.56", player.BoundPort());
  ASSERT_EQ(client.ReadUntil(emu::SessionTexts()[0], kLimit), TReadEnd::Data);
  client.TakeText();
  client.Send("root\r\n");
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  EXPECT_EQ(Escaped(client.Text()), "");
}

TEST(PlayerFaultTest, ResetsAtTheThirdCommand) {
  emu::TPlayerEmulator player(On("127.0.0.57", TFault::ResetMidScript));
  player.Start();
  TRawClient client("127.0.0.57", player.BoundPort());
  LogIn(client);
  const auto texts = emu::SessionTexts();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(client.ReadUntil(texts[2 + i], kLimit), TReadEnd::Data) << Escaped(client.Text());
    client.TakeText();
    client.Send(kScript[i] + "\r\n");
  }
  ASSERT_EQ(client.ReadUntil(texts[4], kLimit), TReadEnd::Data);
  client.TakeText();
  client.Send(kScript[2] + "\r\n");
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Reset);
  EXPECT_EQ(Escaped(client.Text()), "");
}

// What each module command gets under the faults that change their answers; the others print as
// a player without faults does.
TEST(PlayerFaultTest, AnswersTheModuleCommandsAsItsFaultSays) {
  const std::string prompt = "\r\n[root]:~# ";
  const auto taint = [](const std::string& module) {
    return "Warning: loading /lib/modules/2.4.22-em86xx/" + module +
           ".o will taint the kernel: no license\r\n"
           "  See the kernel's documentation for information about tainted modules\r\n"
           "Module " + module + " loaded, with warnings";
  };
  const struct {
    TFault Fault;
    const char* Address;
    std::vector<std::pair<std::size_t, std::string>> Answers;  // command index, its output
  } rows[] = {
      {TFault::ModulesBusy, "127.0.0.61",
       {{0, "rmmod: ndas_emu: Device or resource busy"}, {1, "rmmod: ndas_core: Device or resource busy"},
        {2, "rmmod: ndas_sal: Device or resource busy"}, {3, "insmod: ndas_sal.o: File exists"},
        {4, "insmod: ndas_core.o: File exists"}, {5, "insmod: ndas_emu.o: File exists"}}},
      {TFault::OneModuleBusy, "127.0.0.62",
       {{2, "rmmod: ndas_sal: Device or resource busy"}, {3, "insmod: ndas_sal.o: File exists"}}},
      {TFault::TaintWarnings, "127.0.0.63", {{3, taint("ndas_sal")}, {4, taint("ndas_core")}, {5, taint("ndas_emu")}}},
      {TFault::NotLoadedBefore, "127.0.0.64", {{0, "rmmod: module ndas_emu is not loaded"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(emu::FaultName(row.Fault)));
    emu::TPlayerEmulator player(On(row.Address, row.Fault));
    player.Start();
    TRawClient client(row.Address, player.BoundPort());
    LogIn(client);
    ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
    client.TakeText();
    const auto plain = emu::SessionTexts();
    for (std::size_t i = 0; i + 1 < kScript.size(); ++i) {
      SCOPED_TRACE(kScript[i]);
      client.Send(kScript[i] + "\r\n");
      std::string want = plain[3 + i];
      for (const auto& [index, output] : row.Answers)
        if (index == i) want = "\r\n" + output + prompt;
      ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
      EXPECT_EQ(Escaped(client.TakeText()), Escaped(want));
    }
    client.Send("exit\r\n");
    EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  }
}

// Each tool's words, and the modules' state kept from one connection to the next: what one
// session unloaded (or a cut one, or the shell without rmmod did not) the next one meets.
TEST(PlayerFaultTest, EachToolWordsItsAnswersAndTheStateOutlivesTheConnection) {
  using emu::TModuleTool;
  const std::string prompt = "\r\n[root]:~# ";
  const std::string withoutEmu =
      "\r\nModule                  Size  Used by    Tainted: P\r\n"
      "ndas_core             296032   0  [ndas_emu]\r\n"
      "ndas_sal               42784   0  [ndas_emu ndas_core]" + prompt;
  const struct {
    TModuleTool Tool;
    TFault Fault;
    const char* Address;
    std::string FirstRmmod;  // the first session's answer to rmmod ndas_emu; "reset": a reset
    std::string Absent, Loaded, Exists;  // the second session's to rmmod, insmod, insmod again
  } rows[] = {
      {TModuleTool::Modutils, TFault::None, "127.0.0.70", prompt, "rmmod: module ndas_emu is not loaded",
       "\r\nUsing /lib/modules/2.4.22-em86xx/ndas_emu.o" + prompt, "insmod: a module named ndas_emu already exists"},
      {TModuleTool::BusyBoxOld, TFault::None, "127.0.0.71", prompt, "rmmod: ndas_emu: No such file or directory", prompt,
       "insmod: A module named ndas_emu already exists"},
      {TModuleTool::BusyBoxNew, TFault::UnloadThenResetOnce, "127.0.0.72", "reset",
       "rmmod: can't unload module 'ndas_emu': No such file or directory", prompt,
       "insmod: can't insert 'ndas_emu.o': File exists"},
      {TModuleTool::Kmod, TFault::None, "127.0.0.73", prompt, "rmmod: ERROR: Module ndas_emu is not currently loaded",
       prompt, "insmod: ERROR: could not insert module ndas_emu.o: File exists"},
      {TModuleTool::KmodOld, TFault::UnloadThenResetOnce, "127.0.0.74", "reset",
       "rmmod: ERROR: Module ndas_emu does not exist in /proc/modules", prompt,
       "insmod: ERROR: could not insert module ndas_emu.o: File exists"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(emu::ToolName(row.Tool)) + " " + std::string(emu::FaultName(row.Fault)));
    emu::TPlayerOptions options = On(row.Address, row.Fault);
    options.Tool = row.Tool;
    options.Sessions = 2;
    emu::TPlayerEmulator player(options);
    player.Start();
    const auto answer = [&](TRawClient& client, const std::string& line, const std::string& want) {
      SCOPED_TRACE(line);
      client.Send(line + "\r\n");
      ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
      EXPECT_EQ(Escaped(client.TakeText()), Escaped(want));
    };
    {
      TRawClient client(row.Address, player.BoundPort());
      LogIn(client);
      ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
      client.TakeText();
      if (row.FirstRmmod == "reset") {
        client.Send(kScript[0] + "\r\n");
        EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Reset);
      } else {
        answer(client, kScript[0], row.FirstRmmod);
        client.Send("exit\r\n");
        EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
      }
      ASSERT_TRUE(player.WaitForSessions(1, kLimit));
    }
    TRawClient client(row.Address, player.BoundPort());
    LogIn(client);
    ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
    client.TakeText();
    answer(client, kScript[0], "\r\n" + row.Absent + prompt);
    answer(client, "lsmod", withoutEmu);
    answer(client, kScript[5], row.Loaded);
    answer(client, kScript[5], "\r\n" + row.Exists + prompt);
    client.Send("exit\r\n");
    EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  }
}

// A shell without /sbin/rmmod, in ash's words or bash's: nothing unloads.
TEST(PlayerFaultTest, WithoutRmmodTheShellSaysSoAndTheModulesStay) {
  const std::string prompt = "\r\n[root]:~# ";
  const struct {
    emu::TModuleTool Tool;
    const char* Address;
    std::string Missing, Exists;
  } rows[] = {
      {emu::TModuleTool::BusyBoxNew, "127.0.0.77", "-sh: /sbin/rmmod: not found",
       "insmod: can't insert 'ndas_sal.o': File exists"},
      {emu::TModuleTool::Kmod, "127.0.0.78", "-bash: /sbin/rmmod: No such file or directory",
       "insmod: ERROR: could not insert module ndas_sal.o: File exists"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Missing);
    emu::TPlayerOptions options = On(row.Address, TFault::RmmodMissing);
    options.Tool = row.Tool;
    emu::TPlayerEmulator player(options);
    player.Start();
    TRawClient client(row.Address, player.BoundPort());
    LogIn(client);
    ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
    client.TakeText();
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(kScript[i]);
      client.Send(kScript[i] + "\r\n");
      ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
      EXPECT_EQ(Escaped(client.TakeText()), Escaped("\r\n" + (i < 3 ? row.Missing : row.Exists) + prompt));
    }
    client.Send("exit\r\n");
    EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  }
}

TEST(PlayerFaultTest, SaysLoginIncorrectAndCloses) {
  emu::TPlayerEmulator player(On("127.0.0.65", TFault::LoginIncorrectClose));
  player.Start();
  TRawClient client("127.0.0.65", player.BoundPort());
  LogIn(client);
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  EXPECT_EQ(Escaped(client.Text()), Escaped("\r\nLogin incorrect\r\n"));
}

// The first rmmod line gets a reset: in the first session only, or in every one.
TEST(PlayerFaultTest, ResetsAtTheFirstRmmod) {
  const struct {
    TFault Fault;
    const char* Address;
    bool SecondResets;
  } rows[] = {{TFault::ResetAfterRmmodOnce, "127.0.0.66", false}, {TFault::ResetAfterRmmod, "127.0.0.67", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(emu::FaultName(row.Fault)));
    emu::TPlayerOptions options = On(row.Address, row.Fault);
    options.Sessions = 2;
    emu::TPlayerEmulator player(options);
    player.Start();
    const auto texts = emu::SessionTexts();
    for (int session = 0; session < 2; ++session) {
      SCOPED_TRACE(session);
      TRawClient client(row.Address, player.BoundPort());
      LogIn(client);
      ASSERT_EQ(client.ReadUntil(texts[2], kLimit), TReadEnd::Data) << Escaped(client.Text());
      client.TakeText();
      client.Send(kScript[0] + "\r\n");
      if (session == 0 || row.SecondResets) {
        EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Reset);
        EXPECT_EQ(Escaped(client.Text()), "");
      } else {
        ASSERT_EQ(client.ReadUntil(texts[3], kLimit), TReadEnd::Data) << Escaped(client.Text());
        EXPECT_EQ(Escaped(client.TakeText()), Escaped(texts[3]));
      }
      ASSERT_TRUE(player.WaitForSessions(session + (session == 0 || row.SecondResets ? 1 : 0), kLimit));
    }
  }
}

// Silence also shows the line splitting, the client's close and Stop's orderly close.
TEST(PlayerFaultTest, SilenceSendsNothingAndStillReadsLines) {
  emu::TPlayerEmulator player(On("127.0.0.58", TFault::Silence));
  player.Start();
  {
    TRawClient client("127.0.0.58", player.BoundPort());
    // CR LF, CR NUL, lone LF and lone CR end lines; commands vanish; IAC IAC is one 0xFF.
    client.Send(std::string("a\r\nb\r\0c\nd\rx\xFF\xFFy\xFF\xF1z\xFF\xFD\x01\r\nunended", 30));
    EXPECT_EQ(client.ReadUntil("?", 300ms), TReadEnd::TimedOut);
    EXPECT_EQ(Escaped(client.Raw()), "");
  }
  ASSERT_TRUE(player.WaitForClientClose(kLimit));
  const std::vector<std::string> lines = {"a", "b", "c", "d", "x\xFFyz"};
  EXPECT_EQ(player.Lines(), lines);

  emu::TPlayerEmulator second(On("127.0.0.59", TFault::Silence));
  second.Start();
  TRawClient client("127.0.0.59", second.BoundPort());
  second.Stop();
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
}

// A line or a subnegotiation may be as long as the limit; one byte more and the emulator says so
// and closes, however the client goes on.
struct TUnendedCase {
  const char* Name;
  const char* Address;
  std::string Bytes;  // sent at the login prompt
  const char* Why;    // the emulator's line when it disconnects; null: it answers
};

void PrintTo(const TUnendedCase& row, std::ostream* Out) { *Out << row.Name; }

class PlayerUnendedTest : public testing::TestWithParam<TUnendedCase> {};

TEST_P(PlayerUnendedTest, DisconnectsOneBytePastTheLimit) {
  const TUnendedCase& row = GetParam();
  std::vector<std::string> dropped;  // the serving thread's until the session has ended
  emu::TPlayerEmulator player(On(row.Address));
  player.OnClientDropped = [&](std::string_view Why) { dropped.emplace_back(Why); };
  player.Start();
  TRawClient client(row.Address, player.BoundPort());
  ASSERT_EQ(client.ReadUntil(emu::SessionTexts()[0], kLimit), TReadEnd::Data) << Escaped(client.Text());
  client.TakeText();
  client.Send(row.Bytes);
  if (row.Why == nullptr) {
    EXPECT_EQ(client.ReadUntil("Password: ", kLimit), TReadEnd::Data) << Escaped(client.Text());
    client.Close();
    ASSERT_TRUE(player.WaitForSessions(1, kLimit));
    EXPECT_EQ(player.ClientCloses(), 1);
    EXPECT_TRUE(dropped.empty());
    return;
  }
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  EXPECT_EQ(Escaped(client.Text()), "");
  ASSERT_TRUE(player.WaitForSessions(1, kLimit));
  EXPECT_EQ(player.ClientCloses(), 0);
  EXPECT_EQ(dropped, std::vector<std::string>{row.Why});
  EXPECT_TRUE(player.Lines().empty());
}

const std::string kSb("\xFF\xFA\x18", 3), kSe("\xFF\xF0", 2);

INSTANTIATE_TEST_SUITE_P(
    Limits, PlayerUnendedTest,
    testing::Values(
        TUnendedCase{"LineAtTheLimit", "127.0.0.63",
                     std::string(emu::kClientUnitLimit, 'r') + "\r\n", nullptr},
        TUnendedCase{"LineOnePast", "127.0.0.64", std::string(emu::kClientUnitLimit + 1, 'r'),
                     "client disconnected: line longer than 65536 bytes"},
        // The option byte counts; IAC IAC is one byte.
        TUnendedCase{"SubnegotiationAtTheLimit", "127.0.0.65",
                     kSb + std::string(emu::kClientUnitLimit - 2, 'x') + "\xFF\xFF" + kSe +
                         "root\r\n",
                     nullptr},
        TUnendedCase{"SubnegotiationOnePast", "127.0.0.66",
                     kSb + std::string(emu::kClientUnitLimit, 'x'),
                     "client disconnected: subnegotiation longer than 65536 bytes"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The test's client has a bound of its own: a peer that sends more ends the read.
TEST(RawClientTest, EndsAReadThatWouldPassItsLimit) {
  emu::TPlayerEmulator player(On("127.0.0.67", TFault::Flood));
  player.Start();
  TRawClient client("127.0.0.67", player.BoundPort(), 64 * 1024);
  EXPECT_EQ(client.ReadUntil("player login: ", kLimit), TReadEnd::TooMuch);
  EXPECT_LE(client.Raw().size(), 64u * 1024u);
  EXPECT_GT(client.Raw().size(), 0u);
}

TEST(PlayerEmulatorTest, RefusesConnectsOnceItsSessionsAreServed) {
  emu::TPlayerEmulator player(On("127.0.0.50", TFault::CloseAfterLogin));
  player.Start();
  {
    TRawClient client("127.0.0.50", player.BoundPort());
    client.Send("root\r\n");
    EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  }
  ASSERT_TRUE(player.WaitForSessions(1, kLimit));
  EXPECT_THROW(TRawClient("127.0.0.50", player.BoundPort()), std::runtime_error);
}

// While it serves its last session nobody else waits in its backlog: a connect is refused at once.
TEST(PlayerEmulatorTest, RefusesConnectsDuringItsLastSession) {
  emu::TPlayerEmulator player(On("127.0.0.68", TFault::Silence));
  player.Start();
  TRawClient client("127.0.0.68", player.BoundPort());
  client.Send("root\r\n");
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (player.Lines().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(player.Lines().empty()) << "never served";
  EXPECT_THROW(TRawClient("127.0.0.68", player.BoundPort()), std::runtime_error);
}


// A client that is connected and says nothing holds up nobody, as one whose end was lost on the
// way: the next client is served at once, and the first, when it speaks at last, still gets its
// whole dialogue. Its line was begun before the other's session and ended after it, and the
// record keeps each session whole, in the order of the accepts.
TEST(PlayerEmulatorTest, ServesTheNextClientWhileOneIsSilent) {
  const struct {
    int Sessions;
    const char* Address;
  } rows[] = {{2, "127.36.0.1"}, {0, "127.36.0.2"}};
  const auto texts = emu::SessionTexts();
  const std::vector<std::string> sent = dialogue::ClientLines("qxv");
  // Reads text From and the ones after it, each whole, answering each with its line.
  const auto playFrom = [&](TRawClient& Client, std::size_t From) {
    for (std::size_t i = From; i < texts.size(); ++i) {
      SCOPED_TRACE("text " + std::to_string(i));
      ASSERT_EQ(Client.ReadUntil(texts[i], kLimit), TReadEnd::Data) << Escaped(Client.Text());
      EXPECT_EQ(Escaped(Client.TakeText()), Escaped(texts[i]));
      Client.Send(sent[i] + "\r\n");
    }
    EXPECT_EQ(Client.ReadToEnd(kLimit), TReadEnd::Closed);
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("sessions " + std::to_string(row.Sessions));
    emu::TPlayerOptions options = On(row.Address);
    options.Sessions = row.Sessions;
    emu::TPlayerEmulator player(options);
    player.Start();
    TRawClient first(row.Address, player.BoundPort());
    ASSERT_EQ(first.ReadUntil(texts[0], kLimit), TReadEnd::Data) << Escaped(first.Text());
    EXPECT_EQ(Escaped(first.TakeText()), Escaped(texts[0]));
    ASSERT_EQ(sent[0], "root");
    first.Send("ro");
    {
      SCOPED_TRACE("second");
      TRawClient second(row.Address, player.BoundPort());
      playFrom(second, 0);
      ASSERT_TRUE(player.WaitForSessions(1, kLimit));
    }
    SCOPED_TRACE("first");
    first.Send("ot\r\n");
    playFrom(first, 1);
    ASSERT_TRUE(player.WaitForSessions(2, kLimit));
    EXPECT_EQ(player.ClientCloses(), 0);
    const std::string session = dialogue::kNegotiationReplies + dialogue::ClientWire("qxv");
    EXPECT_EQ(Escaped(player.Received()), Escaped(session + session));
    std::vector<std::string> lines = sent;
    lines.insert(lines.end(), sent.begin(), sent.end());
    EXPECT_EQ(player.Lines(), lines);
  }
}

}  // namespace
