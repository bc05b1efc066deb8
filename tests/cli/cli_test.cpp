// The console program end to end inside the test process: its command line, the sessions it
// runs against player emulators on loopback, what it prints and the status it returns.
// Main thread; the emulators serve on threads of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/version.h"
#include "frontend/cli/cli.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"
#include "platform/ui/log_text.h"
#include "tests/support/loopback_server.h"
#include "tests/support/dialogue.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/session_ends.h"
#include "tests/support/user_texts.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

const std::string kSecret = "cli-s3cret";

class TRecordingOutput : public TCliOutput {
 public:
  void Line(std::u16string_view Text) override { Lines.push_back(Utf8(Text)); }
  std::vector<std::string> Lines;
};

std::string U8(std::string_view Cp1251) { return Utf8(cp1251::Decode(Cp1251)); }

struct TPlayerSpec {
  std::string Address;
  emu::TFault Fault = emu::TFault::None;
  bool Listening = true;
  int Sessions = 1;  // a player cut short is connected to again
};

struct TCase {
  const char* Name;
  std::vector<TPlayerSpec> Players;
  int Status;
  std::string LastLine;  // what each player's output ends with before the separator
};

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    mainthread::MarkMainThread();
    Dir = std::filesystem::temp_directory_path() / ("ndas-cli-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(Dir);
    Settings = Dir / "settings.ini";
    std::ofstream(Settings, std::ios::binary) << "Password=" << kSecret << "\r\n";
    // The user's alone, as a file holding a password should be: no warning.
    std::filesystem::permissions(Settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  int Run(std::vector<std::string> Args) {
    Out.Lines.clear();
    Errors.Lines.clear();
    return RunCli(Args, Out, Errors);
  }

  void ExpectNoSecret() {
    for (const auto* lines : {&Out.Lines, &Errors.Lines})
      for (const std::string& line : *lines) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
  }

  std::filesystem::path Dir, Settings;
  TRecordingOutput Out, Errors;
};

TEST_F(CliTest, SessionsAndTheirStatus) {
  const std::string restarted = usertexts::Utf8("Restarted"), interrupted = usertexts::Utf8("Interrupted");
  const std::string refused = usertexts::Utf8("ConnectRefused");
  const TCase cases[] = {
      {"one player", {{"127.0.4.1"}}, kExitRestarted, restarted},
      {"three players at once", {{"127.0.4.2"}, {"127.0.4.3"}, {"127.0.4.4"}}, kExitRestarted, restarted},
      {"a refused password", {{"127.0.4.5", emu::TFault::WrongPassword}}, kExitNotRestarted, interrupted},
      // The modules went out and did not all come back: the last line says to run it again.
      {"a module not loaded", {{"127.0.4.6", emu::TFault::LsmodMissingOne}}, kExitNotRestarted,
       usertexts::Utf8("MayBeWithoutNdasCli")},
      {"nobody listening", {{"127.0.4.7", emu::TFault::None, false}}, kExitUnreachable, refused},
      {"unreachable wins over unfinished",
       {{"127.0.4.8", emu::TFault::ResetMidScript, true, 2}, {"127.0.4.9", emu::TFault::None, false}},
       kExitUnreachable, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::unique_ptr<emu::TPlayerEmulator>> players;
    std::vector<std::string> args = {"--settings", Settings.string()};
    for (const TPlayerSpec& p : c.Players) {
      args.push_back(p.Address);
      if (!p.Listening) continue;
      players.push_back(std::make_unique<emu::TPlayerEmulator>(
          emu::TPlayerOptions{.Address = p.Address, .Fault = p.Fault, .Password = kSecret, .Sessions = p.Sessions}));
      players.back()->Start();
    }
    EXPECT_EQ(Run(args), c.Status);
    EXPECT_TRUE(Errors.Lines.empty());
    ExpectNoSecret();

    // Several players: every line names its player; each player's lines in their own order.
    std::map<std::string, std::vector<std::string>> byPlayer;
    for (const std::string& line : Out.Lines) {
      if (c.Players.size() == 1) {
        byPlayer[c.Players[0].Address].push_back(line);
        continue;
      }
      const std::size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      byPlayer[line.substr(0, colon)].push_back(line.substr(colon + 2));
    }
    ASSERT_EQ(byPlayer.size(), c.Players.size());
    for (const TPlayerSpec& p : c.Players) {
      const std::vector<std::string>& lines = byPlayer[p.Address];
      SCOPED_TRACE(p.Address);
      ASSERT_GE(lines.size(), 2u);
      if (!p.Listening) {
        EXPECT_EQ(lines, (std::vector<std::string>{usertexts::Utf8("ConnectFailed"), refused}));
        continue;
      }
      EXPECT_EQ(lines.back(), usertexts::Utf8("Separator"));
      if (!c.LastLine.empty()) {
        EXPECT_EQ(lines[lines.size() - 2], c.LastLine);
      }
      for (const std::string& line : lines) EXPECT_NE(line, usertexts::Utf8("BannerTitle")) << "the banner is not printed";
      if (p.Fault == emu::TFault::None) {
        // Every command the window's log shows, in order.
        std::vector<std::string> sent;
        for (const std::string& line : lines)
          if (line.starts_with("[root]:~#")) sent.push_back(line.substr(9));
        EXPECT_EQ(sent, dialogue::kScript);
      }
    }
  }
}

// Players that never answer do not hold up one that does: its session is over, separator and
// all, before the first of them has even run out of its connect limit.
TEST_F(CliTest, ConnectsRunSideBySide) {
  std::vector<std::unique_ptr<loopback::TListener>> silent;
  std::vector<std::string> args = {"--settings", Settings.string()};
  for (const char* address : {"127.0.4.31", "127.0.4.32", "127.0.4.33"}) {
    silent.push_back(std::make_unique<loopback::TListener>(address, 0, 23));
    ASSERT_TRUE(silent.back()->FillBacklog());
    args.push_back(address);
  }
  emu::TPlayerEmulator player(emu::TPlayerOptions{.Address = "127.0.4.34", .Password = kSecret});
  player.Start();
  args.push_back("127.0.4.34");
  EXPECT_EQ(Run(args), kExitUnreachable);
  const auto done = std::find(Out.Lines.begin(), Out.Lines.end(), "127.0.4.34: " + usertexts::Utf8("Separator"));
  const auto firstFailure = std::find_if(Out.Lines.begin(), Out.Lines.end(), [](const std::string& line) {
    return line.find(usertexts::Utf8("ConnectFailed")) != std::string::npos;
  });
  ASSERT_NE(done, Out.Lines.end());
  EXPECT_LT(done, firstFailure) << "the answering player waited for the others";
  EXPECT_EQ(std::count_if(Out.Lines.begin(), Out.Lines.end(), [](const std::string& line) {
              return line.ends_with(usertexts::Utf8("ConnectNoAnswer"));
            }), 3);
}

// Every way a session can end (the table in tests/support/session_ends.h): the lines it prints
// last, the status it returns (1 for every end but a restart), and the lines the player got.
class CliSessionEnd : public CliTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(CliSessionEnd, PrintsItsLinesAndReturnsItsStatus) {
  const sessionends::TEndCase& c = sessionends::Cases()[GetParam()];
  const std::string address = "127.0.8." + std::to_string(10 + GetParam());
  emu::TPlayerEmulator player(
      {.Address = address, .Fault = c.Fault, .Tool = c.Tool, .Password = kSecret, .Sessions = c.Sessions});
  player.Start();
  const int status = RunCli({"--settings", Settings.string(), address}, Out, Errors, [&c](TForm1Settings& s) {
    s.SettingsFile = sessionends::kSettingsFile;
    s.SilenceLimitMs = sessionends::kSilenceLimitMs;
    s.SessionLimitMs = c.SessionLimitMs;
  });
  const bool restarted = std::find(c.Tail.begin(), c.Tail.end(), sessionends::kRestarted) != c.Tail.end();
  // A second connect refused leaves the player unreachable.
  const bool unreachable =
      std::find(c.Tail.begin(), c.Tail.end(), usertexts::Cp1251("ConnectFailed")) != c.Tail.end();
  EXPECT_EQ(status, restarted ? kExitRestarted : unreachable ? kExitUnreachable : kExitNotRestarted);
  EXPECT_TRUE(Errors.Lines.empty());
  ExpectNoSecret();

  std::vector<std::string> tail;
  // The console tells the user to run the program again where the windows say to press the button.
  for (const std::string& entry : c.Tail)
    for (const std::u16string& line : logview::DisplayLines(sessionends::ForConsole(entry)))
      tail.push_back(Utf8(line));
  ASSERT_GE(Out.Lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(Out.Lines.end() - std::ssize(tail), Out.Lines.end()), tail);
  EXPECT_TRUE(player.WaitForSessions(c.Sessions, std::chrono::seconds(5))) << "the connection was left open";
  EXPECT_EQ(player.Lines(), c.Lines(kSecret)) << emu::Escaped(player.Received());
}

INSTANTIATE_TEST_SUITE_P(Faults, CliSessionEnd, testing::Range<std::size_t>(0, sessionends::Cases().size()),
                         [](const auto& info) { return std::string(sessionends::Cases()[info.param].Name); });

TEST_F(CliTest, UsageHelpAndVersion) {
  const std::string name = "ndas-restart-cli: ";
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string FirstError;  // empty: no error expected
  } cases[] = {
      {{}, kExitUsage, name + "Не указан адрес плеера, и в файле настроек нет строки Address=адрес."},
      {{"--bogus", "127.0.4.20"}, kExitUsage, name + "Неизвестный параметр: --bogus"},
      {{"127.0.4.20", "--settings"}, kExitUsage, name + "Не указано значение параметра --settings"},
      {{"--settings=", "127.0.4.20"}, kExitUsage, name + "Не указано значение параметра --settings"},
      {{"--help"}, kExitOk, ""},
      {{"-h"}, kExitOk, ""},
      {{"--version"}, kExitOk, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    EXPECT_EQ(Run(c.Args), c.Status);
    if (c.FirstError.empty()) {
      EXPECT_TRUE(Errors.Lines.empty());
      ASSERT_FALSE(Out.Lines.empty());
    } else {
      ASSERT_EQ(Errors.Lines.size(), 2u);
      EXPECT_EQ(Errors.Lines[0], c.FirstError);
      EXPECT_EQ(Errors.Lines[1], "ndas-restart-cli: Справка: ndas-restart-cli --help");
      EXPECT_TRUE(Out.Lines.empty());
    }
  }
  Run({"--version"});
  EXPECT_EQ(Out.Lines, std::vector<std::string>{"ndas-restart-cli " + std::string(kProgramVersion)});
  Run({"--help"});
  EXPECT_EQ(Out.Lines[0].rfind(U8("Использование: ndas-restart-cli"_cp1251), 0), 0u) << Out.Lines[0];
  // A terminal of 80 columns shows every line whole; each character takes one.
  for (const std::string& line : Out.Lines) EXPECT_LE(FromUtf8(line).size(), 80u) << line;
  const auto mentions = [&](std::string_view option) {
    return std::any_of(Out.Lines.begin(), Out.Lines.end(), [&](const std::string& line) { return line.find(option) != std::string::npos; });
  };
  for (std::string_view option : {"--find", "--quiet", "--settings=", "--help", "--version"}) EXPECT_TRUE(mentions(option)) << option;
  // Every way of asking for help, Windows' own among them, wherever it stands: the usage, not a
  // session (a "/?" taken for an address would run one).
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"/?"}, {"-?"}, {"127.0.4.20", "/?"}, {"--settings", Settings.string(), "-?"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitOk);
    EXPECT_TRUE(Errors.Lines.empty());
    ASSERT_FALSE(Out.Lines.empty());
    EXPECT_EQ(Out.Lines[0].rfind("Использование: ndas-restart-cli", 0), 0u) << Out.Lines[0];
  }
}

// The settings file's Address= against the addresses given: the given ones always win, and only
// they are contacted; the kept one stands in only when none is given. A given address nobody
// answers at is told as such, never as a restart.
TEST_F(CliTest, GivenAddressesWinOverTheKeptOne) {
  const std::string failed = "Соединение с плеером не установлено, проверте IP адрес плеера.";
  const std::string refused = "Плеер отказал в соединении: порт 23 закрыт. Включите telnet в прошивке плеера.";
  const std::string restarted = "NDAS в плеере перегружен . . .";
  const struct {
    const char* Name;
    std::string Kept;              // Address= in the settings file; an emulator serves it
    std::vector<TPlayerSpec> Given;
    int Status;
  } cases[] = {
      {"one given", "127.0.4.50", {{"127.0.4.51"}}, kExitRestarted},
      {"two given", "127.0.4.52", {{"127.0.4.53"}, {"127.0.4.54"}}, kExitRestarted},
      {"one given answers, one nobody answers at", "127.0.4.55", {{"127.0.4.56"}, {"127.0.4.57", emu::TFault::None, false}},
       kExitUnreachable},
      {"two given, nobody answers at either", "127.0.4.58",
       {{"127.0.4.59", emu::TFault::None, false}, {"127.0.4.60", emu::TFault::None, false}}, kExitUnreachable},
      {"none given: the kept one", "127.0.4.61", {}, kExitRestarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(Settings, std::ios::binary | std::ios::trunc) << "Password=" << kSecret << "\r\nAddress=" << c.Kept << "\r\n";
    emu::TPlayerEmulator kept({.Address = c.Kept, .Password = kSecret});
    kept.Start();
    std::vector<std::unique_ptr<emu::TPlayerEmulator>> players;
    std::vector<std::string> args = {"--settings", Settings.string()};
    for (const TPlayerSpec& p : c.Given) {
      args.push_back(p.Address);
      if (!p.Listening) continue;
      players.push_back(std::make_unique<emu::TPlayerEmulator>(emu::TPlayerOptions{.Address = p.Address, .Password = kSecret}));
      players.back()->Start();
    }
    EXPECT_EQ(Run(args), c.Status);
    EXPECT_TRUE(Errors.Lines.empty()) << testing::PrintToString(Errors.Lines);

    // Each player's lines, by the prefix that names it when there are several.
    std::map<std::string, std::vector<std::string>> byPlayer;
    for (const std::string& line : Out.Lines) {
      if (c.Given.size() <= 1) {
        byPlayer[c.Given.empty() ? c.Kept : c.Given[0].Address].push_back(line);
        continue;
      }
      const std::size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      byPlayer[line.substr(0, colon)].push_back(line.substr(colon + 2));
    }
    std::vector<TPlayerSpec> contacted = c.Given;
    if (contacted.empty()) contacted.push_back({c.Kept});
    EXPECT_EQ(byPlayer.size(), contacted.size());
    for (const TPlayerSpec& p : contacted) {
      SCOPED_TRACE(p.Address);
      const std::vector<std::string>& lines = byPlayer[p.Address];
      if (!p.Listening) {
        EXPECT_EQ(lines, (std::vector<std::string>{failed, refused}));
        continue;
      }
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], restarted);
    }
    for (auto& player : players) EXPECT_TRUE(player->WaitForSessions(1, std::chrono::seconds(5)));
    if (c.Given.empty()) {
      EXPECT_TRUE(kept.WaitForSessions(1, std::chrono::seconds(5)));
    } else {
      EXPECT_EQ(kept.Received(), "") << "the kept player was contacted";
      EXPECT_EQ(kept.SessionsEnded(), 0);
    }
  }
}

// An interrupt as the player writes a prompt: its password prompt comes before any command can
// have gone out, its second shell prompt only after the first command has.
TEST_F(CliTest, Interrupts) {
  const struct {
    const char* Name;
    std::string_view Prompt;
    int AtPrompt;  // the how-manieth write that holds Prompt
    std::vector<int> Interrupts;
    int Status;
    bool ScriptSent;      // the player got "exit"
    std::string Notice;   // the line on standard error; empty: none
  } cases[] = {
      {"before the script: ends at once", "Password: ", 1, {kExitInterrupted}, kExitInterrupted, false, ""},
      {"mid-script: the restart finishes first", "[root]:~# ", 2, {kExitTerminated}, kExitTerminated, true,
       usertexts::Utf8("CliInterruptFinishing")},
      {"mid-script twice: ends at once", "[root]:~# ", 2, {kExitInterrupted, kExitInterrupted}, kExitInterrupted, false,
       usertexts::Utf8("CliInterruptedMidScript")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int prompts = 0;
    emu::TPlayerEmulator player(emu::TPlayerOptions{
        .Address = "127.0.4.30", .Password = kSecret, .AfterWrite = [&](std::string_view Raw) {
          if (Raw.find(c.Prompt) == std::string_view::npos || ++prompts != c.AtPrompt) return;
          for (int status : c.Interrupts) InterruptCli(status);
        }});
    player.Start();
    EXPECT_EQ(Run({"--settings", Settings.string(), "127.0.4.30"}), c.Status);
    ASSERT_TRUE(player.WaitForSessions(1, std::chrono::seconds(10)));
    const std::vector<std::string> lines = player.Lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "exit") != lines.end(), c.ScriptSent);
    if (c.Notice.empty()) {
      EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        return std::find(dialogue::kScript.begin(), dialogue::kScript.end(), line) != dialogue::kScript.end();
      })) << "a command went out";
      EXPECT_TRUE(Errors.Lines.empty());
    } else {
      // Two interrupts may reach the run one by one, the first saying that it finishes.
      ASSERT_FALSE(Errors.Lines.empty());
      EXPECT_EQ(Errors.Lines.back(), "ndas-restart-cli: " + c.Notice);
    }
    if (c.ScriptSent) {
      ASSERT_GE(Out.Lines.size(), 2u);
      EXPECT_EQ(Out.Lines[Out.Lines.size() - 2], usertexts::Utf8("Restarted"));
    }
  }
}

// An interrupted run connects nobody again: a session cut short after the interrupt ends as it
// is; a second session already under way counts as a begun restart and finishes.
TEST_F(CliTest, AnInterruptedRunNeverConnectsAgain) {
  {
    SCOPED_TRACE("interrupted mid-script, then reset");
    int prompts = 0;
    emu::TPlayerEmulator player(emu::TPlayerOptions{
        .Address = "127.0.4.35", .Fault = emu::TFault::ResetMidScript, .Password = kSecret, .Sessions = 2,
        .AfterWrite = [&](std::string_view Raw) {
          if (Raw.find("[root]:~# ") != std::string_view::npos && ++prompts == 2) InterruptCli(kExitInterrupted);
        }});
    player.Start();
    EXPECT_EQ(Run({"--settings", Settings.string(), "127.0.4.35"}), kExitInterrupted);
    // The emulator's session thread may count its reset a moment after the run has seen it.
    ASSERT_TRUE(player.WaitForSessions(1, std::chrono::seconds(10)));
    EXPECT_EQ(player.SessionsEnded(), 1);
    EXPECT_EQ(player.Lines(), sessionends::FirstLines(5)(kSecret));
    ASSERT_GE(Out.Lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(Out.Lines.end() - 3, Out.Lines.end()),
              (std::vector<std::string>{usertexts::Utf8("Interrupted"), usertexts::Utf8("MayBeWithoutNdasCli"),
                                        usertexts::Utf8("Separator")}));
    EXPECT_EQ(std::find(Out.Lines.begin(), Out.Lines.end(), usertexts::Utf8("SessionRetry")), Out.Lines.end());
  }
  {
    SCOPED_TRACE("interrupted in the second session, before its first rmmod");
    int passwordPrompts = 0;
    emu::TPlayerEmulator player(emu::TPlayerOptions{
        .Address = "127.0.4.36", .Fault = emu::TFault::ResetAfterRmmodOnce, .Password = kSecret, .Sessions = 2,
        .AfterWrite = [&](std::string_view Raw) {
          if (Raw.find("Password: ") != std::string_view::npos && ++passwordPrompts == 2) InterruptCli(kExitInterrupted);
        }});
    player.Start();
    EXPECT_EQ(Run({"--settings", Settings.string(), "127.0.4.36"}), kExitInterrupted);
    ASSERT_TRUE(player.WaitForSessions(2, std::chrono::seconds(10)));
    EXPECT_EQ(player.Lines(), sessionends::Then(sessionends::FirstLines(3), sessionends::AllLines())(kSecret));
    ASSERT_GE(Out.Lines.size(), 2u);
    EXPECT_EQ(Out.Lines.end()[-2], usertexts::Utf8("Restarted"));
    ASSERT_FALSE(Errors.Lines.empty());
    EXPECT_EQ(Errors.Lines.back(), "ndas-restart-cli: " + usertexts::Utf8("CliInterruptFinishing"));
  }
}

TEST(CliOutputTest, FromUtf8) {
  const struct {
    std::string In;
    std::u16string Out;
  } cases[] = {
      {"plain", u"plain"},
      {"\xD0\xBF\xD0\xBB\xD0\xB5\xD0\xB5\xD1\x80", u"плеер"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xC0\xAF" "b", u"a\uFFFD\uFFFDb"},  // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xD0", u"\uFFFD"},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(FromUtf8(c.In)), Utf8(c.Out)) << c.In;
}

// A settings file named on the command line that cannot be read is a wrong call: its path and
// why, in either spelling of the option, and no session.
TEST_F(CliTest, ANamedSettingsFileThatCannotBeReadIsAWrongCall) {
  const std::filesystem::path missing = Dir / "nowhere.ini", folder = Dir / "folder.ini", big = Dir / "big.ini";
  std::filesystem::create_directories(folder);
  // Too big to be a settings file: the settings are not taken from it, and the run does not go
  // on without them.
  {
    std::ofstream out(big, std::ios::binary);
    out << std::string(1 << 20, '#') << "\nPassword=big\n";
    ASSERT_TRUE(out.good());
  }
  const struct {
    std::filesystem::path File;
    std::string Reason;
  } cases[] = {
      {missing, "такого файла нет"},
      {folder, "это не файл"},
      {big, "прочитать не удалось"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--settings", c.File.string(), "127.0.4.21"},
                                                 std::vector<std::string>{"--settings=" + c.File.string(), "127.0.4.21"}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      EXPECT_EQ(Run(args), kExitUsage);
      EXPECT_TRUE(Out.Lines.empty());
      ASSERT_EQ(Errors.Lines.size(), 2u);
      EXPECT_EQ(Errors.Lines[0], "ndas-restart-cli: Файл настроек не прочитан: " + c.File.string() + ": " + c.Reason);
    }
  }
}

#ifndef _WIN32
// The file holds the root password: one warning line when its group or others may read it.
TEST_F(CliTest, ASettingsFileOthersMayReadIsWarnedOf) {
  using std::filesystem::perms;
  const std::string warning = "ndas-restart-cli: Файл настроек " + Settings.string() +
                              " могут читать другие пользователи, а в нем пароль root. Закройте его: chmod 600 " +
                              Settings.string();
  const struct {
    perms Mode;
    bool Warned;
  } cases[] = {
      {perms::owner_read | perms::owner_write, false},
      {perms::owner_read, false},
      {perms::owner_read | perms::owner_write | perms::group_read, true},
      {perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, true},
      {perms::owner_read | perms::others_read, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    std::filesystem::permissions(Settings, c.Mode);
    EXPECT_EQ(Run({"--settings=" + Settings.string(), "127.0.4.22"}), kExitUnreachable);
    EXPECT_EQ(Errors.Lines, c.Warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
  }
}
#endif

// --quiet: one line per player that says how it fared, every failure on standard error too,
// with its address and the program's name.
TEST_F(CliTest, QuietPrintsOneOutcomeLinePerPlayer) {
  const std::string restarted = "NDAS в плеере перегружен . . .";
  // With the advice that a player whose modules went out needs another run.
  const std::string missing =
      "NDAS не перегружен: плеер не загрузил модуль ndas_emu. Перезагрузите плеер. "
      "Плеер мог остаться без NDAS: модули выгружены, а их загрузка не подтверждена. Запустите программу еще раз.";
  const std::string refused =
      "Соединение с плеером не установлено, проверте IP адрес плеера. "
      "Плеер отказал в соединении: порт 23 закрыт. Включите telnet в прошивке плеера.";
  const std::string mayBe =
      "Плеер мог остаться без NDAS: модули выгружены, а их загрузка не подтверждена. Запустите программу еще раз.";
  const std::string busy =
      "NDAS не перегружен: модуль ndas_emu не выгружен, плеер ответил: \"rmmod: ndas_emu: Device or resource busy\". "
      "Диск плеера, возможно, занят с компьютера: освободите его там и запустите программу еще раз.";
  const std::string hungUp = "Плеер не принял пароль. Впишите верный пароль в файл " + Settings.string() +
                             " строкой Password=пароль и попробуйте снова. Связь с плеером прервана, NDAS не перегружен.";
  const struct {
    const char* Name;
    std::vector<TPlayerSpec> Players;
    int Status;
    std::vector<std::string> Out, Errors;  // in any order
  } cases[] = {
      {"restarted", {{"127.0.4.51"}}, kExitRestarted, {restarted}, {}},
      {"a module not loaded", {{"127.0.4.52", emu::TFault::LsmodMissingOne}}, kExitNotRestarted, {missing},
       {"ndas-restart-cli: 127.0.4.52: " + missing}},
      {"nobody listening", {{"127.0.4.53", emu::TFault::None, false}}, kExitUnreachable, {refused},
       {"ndas-restart-cli: 127.0.4.53: " + refused}},
      {"two players", {{"127.0.4.54"}, {"127.0.4.55", emu::TFault::None, false}}, kExitUnreachable,
       {"127.0.4.54: " + restarted, "127.0.4.55: " + refused}, {"ndas-restart-cli: 127.0.4.55: " + refused}},
      {"a module the player kept", {{"127.0.4.56", emu::TFault::ModulesBusy}}, kExitNotRestarted, {busy},
       {"ndas-restart-cli: 127.0.4.56: " + busy}},
      // The first session's reset is no news once the second has restarted the player.
      {"cut short, then restarted", {{"127.0.4.57", emu::TFault::ResetAfterRmmodOnce, true, 2}}, kExitRestarted,
       {restarted}, {}},
      {"cut short, and the second connect refused", {{"127.0.4.58", emu::TFault::ResetAfterRmmod}}, kExitUnreachable,
       {refused + " " + mayBe}, {"ndas-restart-cli: 127.0.4.58: " + refused + " " + mayBe}},
      {"a player that hangs up on the password", {{"127.0.4.59", emu::TFault::LoginIncorrectClose}}, kExitNotRestarted,
       {hungUp}, {"ndas-restart-cli: 127.0.4.59: " + hungUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::unique_ptr<emu::TPlayerEmulator>> players;
    std::vector<std::string> args = {"--quiet", "--settings=" + Settings.string()};
    for (const TPlayerSpec& p : c.Players) {
      args.push_back(p.Address);
      if (!p.Listening) continue;
      players.push_back(std::make_unique<emu::TPlayerEmulator>(
          emu::TPlayerOptions{.Address = p.Address, .Fault = p.Fault, .Password = kSecret, .Sessions = p.Sessions}));
      players.back()->Start();
    }
    EXPECT_EQ(Run(args), c.Status);
    std::vector<std::string> out = Out.Lines, errors = Errors.Lines, wantOut = c.Out, wantErrors = c.Errors;
    for (auto* lines : {&out, &errors, &wantOut, &wantErrors}) std::sort(lines->begin(), lines->end());
    EXPECT_EQ(out, wantOut);
    EXPECT_EQ(errors, wantErrors);
    ExpectNoSecret();
  }
}

}  // namespace

// A connection the player says nothing on is made afresh, and the console shows and returns what
// a session on the first connection would; a player silent on every connection ends by silence
// after the silence limit, with its lines and status.
TEST_F(CliTest, ASilentConnectionIsMadeAfresh) {
  using P = TScriptedPeer;
  const std::vector<P::TStep> dialogue = FullDialogue("");
  const auto adjust = [](TForm1Settings& s) {
    s.SilenceLimitMs = sessionends::kSilenceLimitMs;
    s.FirstWordLimitMs = 400;
  };
  const std::vector<std::string> args = {"--settings", Settings.string()};
  std::vector<std::string> normal;
  {
    P peer("127.0.12.20", 23, dialogue);
    std::vector<std::string> a = args;
    a.push_back("127.0.12.20");
    ASSERT_EQ(RunCli(a, Out, Errors, adjust), kExitRestarted);
    normal = Out.Lines;
    Out.Lines.clear();
  }
  {
    P peer("127.0.12.21", 23, 1, dialogue);
    std::vector<std::string> a = args;
    a.push_back("127.0.12.21");
    EXPECT_EQ(RunCli(a, Out, Errors, adjust), kExitRestarted);
    EXPECT_EQ(Out.Lines, normal);
    EXPECT_EQ(peer.Accepted(), 2);
    EXPECT_EQ(peer.Lines(), dialogue::ClientLines(kSecret));
    Out.Lines.clear();
  }
  {
    P peer("127.0.12.22", 23, 1000, {});
    std::vector<std::string> a = args;
    a.push_back("127.0.12.22");
    EXPECT_EQ(RunCli(a, Out, Errors, adjust), kExitNotRestarted);
    static_assert(sessionends::kSilenceLimitMs == 2000, "the golden line Silence2");
    const std::vector<std::string> tail = {usertexts::Utf8("Silence2"), usertexts::Utf8("Interrupted"),
                                           usertexts::Utf8("Separator")};
    ASSERT_GE(Out.Lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(Out.Lines.end() - 3, Out.Lines.end()), tail);
    EXPECT_GE(peer.Accepted(), 2);
    // No more than one connection per first-word limit within the silence limit: 2 s / 0.4 s.
    EXPECT_LE(peer.Accepted(), 5);
    EXPECT_LE(peer.MostOpenAtOnce(), 2);
    EXPECT_EQ(peer.ReceivedWhileSilent(), "");
  }
  EXPECT_TRUE(Errors.Lines.empty());
}

// A player whose every connection says its first byte only after the first-word limit, or
// several of them: the console shows and returns what it shows for a prompt player, served on
// the first connection, nothing sent on the others.
TEST_F(CliTest, APlayerSlowToSpeakIsRestarted) {
  const auto adjust = [](TForm1Settings& s) {
    s.SilenceLimitMs = 3000;
    s.FirstWordLimitMs = 400;
  };
  std::vector<std::string> normal;
  for (const int delayMs : {0, 410, 600, 1200, 2500}) {
    SCOPED_TRACE(delayMs);
    emu::TPlayerEmulator player({.Address = "127.0.12.25", .Password = kSecret, .Sessions = 0,
                                 .FirstByteDelay = std::chrono::milliseconds(delayMs)});
    player.Start();
    Out.Lines.clear();
    Errors.Lines.clear();
    EXPECT_EQ(RunCli({"--settings", Settings.string(), "127.0.12.25"}, Out, Errors, adjust), kExitRestarted);
    if (delayMs == 0) normal = Out.Lines;
    EXPECT_EQ(Out.Lines, normal);
    EXPECT_TRUE(Errors.Lines.empty());
    const std::vector<std::string> sessions = player.LinesBySession();
    // Every row runs, so each says whether it was served.
    if (sessions.empty()) {
      ADD_FAILURE() << "nothing was sent on any connection";
      continue;
    }
    std::string first;
    for (const std::string& line : dialogue::ClientLines(kSecret)) first += line + "\n";
    EXPECT_EQ(sessions[0], first);
    for (std::size_t n = 1; n < sessions.size(); ++n) EXPECT_EQ(sessions[n], "") << "connection " << n;
  }
}

// Ctrl+C while the second session's player (after a first session cut short past its first
// rmmod) has said nothing: the run ends at once as interrupted, with the advice that the player
// may be without NDAS and the interrupt's status, not with the silence lines.
TEST_F(CliTest, AnInterruptDuringTheRetrysSilentConnectionEndsAsInterrupted) {
  using P = TScriptedPeer;
  P peer("127.0.12.26", 23, {P::Write("[root]:~# "), P::AwaitLine(), P::Reset()}, P::TSilentAfter{});
  const auto adjust = [](TForm1Settings& s) {
    s.SilenceLimitMs = sessionends::kSilenceLimitMs;
    s.FirstWordLimitMs = 400;
  };
  std::thread interrupter([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.Accepted() < 2 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Past a first-word limit, with a fresh connection beside the silent one.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    InterruptCli(kExitInterrupted);
  });
  const int status = RunCli({"--settings", Settings.string(), "127.0.12.26"}, Out, Errors, adjust);
  interrupter.join();
  EXPECT_EQ(status, kExitInterrupted);
  const std::vector<std::string> tail = {usertexts::Utf8("SessionRetry"), usertexts::Utf8("Interrupted"),
                                         usertexts::Utf8("MayBeWithoutNdasCli"), usertexts::Utf8("Separator")};
  ASSERT_GE(Out.Lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(Out.Lines.end() - 4, Out.Lines.end()), tail);
  ASSERT_FALSE(Errors.Lines.empty());
  EXPECT_EQ(Errors.Lines.back(), "ndas-restart-cli: " + usertexts::Utf8("CliInterruptedMidScript"));
  EXPECT_EQ(peer.ReceivedWhileSilent(), "");
}

// The default password is three characters long, and a player that quotes it in a module's
// answer must not print it through the console: not in the log, not in --quiet's line, not on
// standard error, which both carry the outcome line that names the failure in the player's words.
TEST_F(CliTest, TheDefaultPasswordQuotedInAnAnswerIsNeverPrinted) {
  using P = TScriptedPeer;
  std::ofstream(Settings, std::ios::binary | std::ios::trunc) << "Password=qxv\r\n";
  std::vector<std::string> chunks = dialogue::FullChunks("");
  chunks[3] = "\r\nqxv\r\nrmmod: ndas_emu: Device or resource busy (QXV)" + dialogue::kShellPrompt;  // rmmod ndas_emu
  std::vector<P::TStep> steps;
  for (const std::string& chunk : chunks) {
    steps.push_back(P::Write(chunk));
    steps.push_back(P::AwaitLine());
  }
  steps.push_back(P::Close());
  const auto shows = [](const std::vector<std::string>& lines) {
    for (std::string line : lines) {
      for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (line.find("qxv") != std::string::npos) return true;
    }
    return false;
  };
  const auto named = [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.find("NDAS не перегружен: модуль ndas_emu") != std::string::npos &&
          line.find("Device or resource busy") != std::string::npos)
        return true;
    return false;
  };
  const struct {
    const char* Name;
    std::string Address;
    bool Quiet;
  } runs[] = {{"the log", "127.0.13.30", false}, {"--quiet", "127.0.13.31", true}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.Name);
    P peer(r.Address, 23, steps);
    std::vector<std::string> args = {"--settings=" + Settings.string(), r.Address};
    if (r.Quiet) args.insert(args.begin(), "--quiet");
    EXPECT_EQ(Run(args), kExitNotRestarted);
    EXPECT_EQ(peer.Lines(), dialogue::ClientLines("qxv"));
    EXPECT_FALSE(shows(Out.Lines)) << testing::PrintToString(Out.Lines);
    EXPECT_FALSE(shows(Errors.Lines)) << testing::PrintToString(Errors.Lines);
    EXPECT_TRUE(named(Out.Lines)) << testing::PrintToString(Out.Lines);
    if (r.Quiet) {
      EXPECT_TRUE(named(Errors.Lines)) << testing::PrintToString(Errors.Lines);
    }
  }
}
