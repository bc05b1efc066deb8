// The restart session through the real telnet client against scripted loopback peers: which
// prompt gets which answer, what the log view shows, and how every kind of end leaves the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/unit1.h"
#include "platform/thread/main_thread.h"
#include "tools/escape/escaped.h"
#include "tests/support/dialogue.h"
#include "tests/support/test_resolver.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pump.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/session_ends.h"
#include "tests/support/user_texts.h"
#include "tools/player-emulator/player_emulator.h"

using escape::Quoted;
using P = TScriptedPeer;
using namespace std::string_literals;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kBannerLines = 8;
const std::string kSecret = "pw-s3cret";
const std::string kShell = dialogue::kShellPrompt;
const std::vector<std::string>& kScript = dialogue::kScript;

const std::string kSettingsFile = "/home/\xE8\xE2\xE0\xED/.config/ndas-restart/settings.ini";  // "иван"

// A line of the golden file as the bytes the window shows.
std::string G(std::string_view name) { return usertexts::Cp1251(name); }

// The connect limit the window must keep, lookup included: a golden value, apart from the
// program's constant.
constexpr auto kWindowConnectLimit = std::chrono::milliseconds(2000);
// Room past a limit for a busy machine; far less than a limit gone wrong would add.
constexpr auto kBusyMachineRoom = std::chrono::milliseconds(3000);

// Pumps the main thread until the window is idle again, at most Limit; whether it got there.
bool PumpUntilIdle(const TRecordingView& view, std::chrono::milliseconds limit) {
  return testpump::PumpUntil([&] { return view.StartEnabled; }, limit);
}

std::string RefusedLine(const std::string& file) {
  return G("PasswordRefusedStart") + file + G("PasswordRefusedEnd");
}

using dialogue::FullChunks;

// A window with a recording front end, its address field pointing at a loopback peer.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainthread::MarkMainThread();
    form.Created();
  }
  void TearDown() override { form.Closing(); }

  // Presses the start button and pumps the main thread until the session has ended.
  void Run(const std::string& address) {
    view.Address = address;
    const std::size_t before = view.Log.size();
    form.Click("BitBtn1");
    ASSERT_TRUE(PumpUntilIdle(view, std::chrono::seconds(15))) << "the session did not end";
    EXPECT_FALSE(view.Busy);
    Entries.assign(view.Log.begin() + static_cast<std::ptrdiff_t>(before), view.Log.end());
  }

  void ExpectPasswordNeverShown() {
    for (const std::string& line : view.Log) EXPECT_EQ(line.find(kSecret), std::string::npos) << Quoted(line);
  }

  TRecordingView view;
  const TResolverCalls resolver = testresolver::Calls();
  // No first-word wait: the cut dialogues feed the window themselves, and the reader, hearing
  // nothing, would end a long feed as a silent connection.
  TForm1 form{view, {.Password = kSecret, .SettingsFile = kSettingsFile, .Resolver = &resolver, .FirstWordLimitMs = 0}};
  std::vector<std::string> Entries;  // what the last run appended to the log
};

std::string QuotedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + escape::Quoted(l);
  return out;
}

}  // namespace

TEST_F(SessionTest, FullSessionAnswersEveryPromptAndNegotiates) {
  // What an embedded telnetd sends first: DO TERMINAL-TYPE and the terminal-type request.
  const std::string negotiation = "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0";
  P peer("127.0.0.30", 23, FullDialogue("\r\nplayer\r\n", negotiation));
  Run("127.0.0.30");
  EXPECT_EQ(Entries, dialogue::FullSessionLog(FullChunks("\r\nplayer\r\n"))) << QuotedLines(Entries);

  // WILL TERMINAL-TYPE, then IS "VT100", then the answers.
  const std::string expected = "\xFF\xFB\x18" "\xFF\xFA\x18\x00" "VT100\xFF\xF0"s + dialogue::ClientWire(kSecret);
  EXPECT_EQ(peer.Received(), expected) << Quoted(peer.Received());
  EXPECT_EQ(form.CommandIndex, 8);
  ExpectPasswordNeverShown();
}

TEST_F(SessionTest, SecondRunStartsAgainAtTheLogin) {
  {
    P peer("127.0.0.31", 23, FullDialogue(""));
    Run("127.0.0.31");
  }
  P peer("127.0.0.31", 23, FullDialogue(""));
  Run("127.0.0.31");
  EXPECT_EQ(Entries, dialogue::FullSessionLog(FullChunks(""))) << QuotedLines(Entries);
  ASSERT_EQ(peer.Lines().size(), 10u);
  EXPECT_EQ(peer.Lines()[0], "root");
  EXPECT_EQ(peer.Lines()[2], kScript[0]);
}

// Which prompt gets which answer, over a real connection: the order of the tests, the flags,
// and text that matches nothing.
TEST_F(SessionTest, PromptTable) {
  const std::string& interrupted = sessionends::kInterrupted;
  const std::string& sep = sessionends::kSeparator;
  const std::string& mayBe = sessionends::kMayBeWithoutNdas;
  // A player that ends the session after a module command went out is connected to again at
  // once; a scripted peer plays one client, so the second connect is refused.
  const std::string retry = G("SessionRetry"), noConnect = G("ConnectFailed"), portClosed = G("ConnectRefused");
  struct Case {
    const char* why;
    std::vector<P::TStep> script;
    std::vector<std::string> lines;  // what the client sent
    std::vector<std::string> log;    // what the run appended
  };
  const Case cases[] = {
      {"a host that greets with a password prompt gets no password: no user name went out",
       {P::Write("\r\nPassword: "), P::Close()},
       {},
       {"Password:", interrupted, sep}},
      {"a password prompt that does not end the text is none: the shell prompt after it gets the command",
       {P::Write("Password: [root]:~# "), P::AwaitLine(), P::Close()},
       {kScript[0]},
       {"Password: [root]:~#" + kScript[0], retry, noConnect, portClosed, mayBe}},
      {"a notice that mentions the password before the login prompt gets nothing, and shows with the login",
       {P::Write("\xFF\xFD\x18\r\nForgot the root password: see the sticker\r\n"), P::AwaitBytes("\xFF\xFB\x18"),
        P::Write("login: "), P::AwaitLine(),
        P::Write("Password: "), P::AwaitLine(), P::Close()},
       {"\xFF\xFB\x18" "root", kSecret},  // the answer to DO TERMINAL-TYPE first
       {"Forgot the root password: see the sticker\r\nlogin:root", "Password:", RefusedLine(kSettingsFile), interrupted,
        sep}},
      {"the password goes once: a password prompt after a shell prompt gets nothing, and shows",
       {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(), P::Write(kShell), P::AwaitLine(),
        P::Write("\r\nPassword: "), P::Write(kShell), P::AwaitLine(), P::Close()},
       {"root", kSecret, kScript[0], kScript[1]},
       {"login:root", "Password:", "[root]:~#" + kScript[0], "Password: \r\n[root]:~#" + kScript[1], retry, noConnect, portClosed, mayBe}},
      {"the player's text never shows the password: an echo and an error that quote it are masked",
       {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(), P::Write(kSecret + "\r\n" + kShell),
        P::AwaitLine(), P::Write("\r\nsh: " + kSecret + ": not found" + kShell), P::AwaitLine(), P::Close()},
       {"root", kSecret, kScript[0], kScript[1]},
       {"login:root", "Password:", "*****\r\n\r\n[root]:~#" + kScript[0],
        "sh: *****: not found\r\n[root]:~#" + kScript[1], retry, noConnect, portClosed, mayBe}},
      {"a shell prompt twice in one chunk gets one command",
       {P::Write("[root]:~# [root]:~# "), P::AwaitLine(), P::Close()},
       {kScript[0]},
       {"[root]:~# [root]:~#" + kScript[0], retry, noConnect, portClosed, mayBe}},
      {"a login prompt after the password: refused, said, and the client hangs up by itself",
       {P::Write("Login: "), P::AwaitLine(), P::Write("password: "), P::AwaitLine(),
        P::Write("\r\nLogin incorrect\r\nLogin: ")},
       {"root", kSecret},
       {"Login:root", "password:", "Login incorrect\r\nLogin:", RefusedLine(kSettingsFile), interrupted, sep}},
      {"a second password prompt after the password is a refusal too",
       {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(), P::Write("\r\nPassword: ")},
       {"root", kSecret},
       {"login:root", "Password:", "Password:", RefusedLine(kSettingsFile), interrupted, sep}},
      // The player hung up on the password, before any shell prompt: a refusal, too.
      {"a prompt followed by a colour reset still waits for its answer, and the log leaves it out",
       {P::Write("login: \x1B[0m"), P::AwaitLine(), P::Write("Password: \x1B[0m "), P::AwaitLine(), P::Close()},
       {"root", kSecret},
       {"login:root", "Password:", RefusedLine(kSettingsFile), interrupted, sep}},
      {"\"Last login:\" after the password is no refusal, and shows with the shell prompt",
       {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(),
        P::Write("\r\nLast login: Tue Dec 15 21:04:11 on ttyp0\r\n"), P::Write(kShell), P::AwaitLine(), P::Close()},
       {"root", kSecret, kScript[0]},
       {"login:root", "Password:", "Last login: Tue Dec 15 21:04:11 on ttyp0\r\n\r\n[root]:~#" + kScript[0],
        retry, noConnect, portClosed, mayBe}},
      // DO TERMINAL-TYPE goes with the first part; its answer tells the peer that the client has
      // read that part, so the rest comes as a chunk of its own.
      {"a prompt split across two reads is answered once it is whole",
       {P::Write("\xFF\xFD\x18\r\n[root]"), P::AwaitBytes("\xFF\xFB\x18"), P::Write(":~# "), P::AwaitLine(), P::Close()},
       {"\xFF\xFB\x18" + kScript[0]},
       {"[root]:~#" + kScript[0], retry, noConnect, portClosed, mayBe}},
      {"text without a prompt is shown at the end; commands-only chunks add nothing",
       {P::Write("\xFF\xFB\x03"), P::AwaitBytes("\xFF\xFE\x03"), P::Write("Welcome\r\n"), P::Close()},
       {},
       {"Welcome", interrupted, sep}},
      {"the player closes right after the login",
       {P::Write("login: "), P::AwaitLine(), P::Close()},
       {"root"},
       {"login:root", interrupted, sep}},
      {"a reset in the middle of the script ends the session all the same, and says what it may have left",
       {P::Write("[root]:~# "), P::AwaitLine(), P::Write(kShell), P::AwaitLine(), P::Reset()},
       {kScript[0], kScript[1]},
       {"[root]:~#" + kScript[0], "[root]:~#" + kScript[1], retry, noConnect, portClosed, mayBe}},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string address = "127.0.6." + std::to_string(n++);
    P peer(address, 23, c.script);
    Run(address);
    EXPECT_EQ(Entries, c.log) << QuotedLines(Entries);
    ASSERT_TRUE(peer.WaitEnd(std::chrono::seconds(5)));
    EXPECT_EQ(peer.Lines(), c.lines) << Quoted(peer.Received());
  }
  ExpectPasswordNeverShown();
}

using dialogue::Cuts;

// The player's text handed to the window read by read, cut as a network may cut it: each turn
// is what the player writes before it waits for the next line (so a turn's end is always a cut),
// and the lines the window sends go to a loopback peer that only records them. However the
// stream is cut, the same lines go out and the log is the same as for the stream uncut.
class CutDialogue : public SessionTest {
 protected:
  struct TRun {
    std::vector<std::string> Lines, Log;
  };

  // PlayerClosesAfter: the peer closes once it has that many lines (0: the window closes at the
  // end, as a close of either side would run the end step).
  TRun Feed(const std::vector<std::string>& turns, const std::vector<std::size_t>& cuts,
            std::size_t playerClosesAfter = 0) {
    const std::string address = "127.1." + std::to_string(Runs_ / 250) + "." + std::to_string(Runs_ % 250 + 1);
    ++Runs_;
    std::vector<P::TStep> script;
    if (playerClosesAfter > 0) script = {P::AwaitLines(playerClosesAfter), P::Close()};
    P peer(address, 23, script);
    view.Address = address;
    const std::size_t before = view.Log.size();
    form.Click("BitBtn1");
    EXPECT_FALSE(view.StartEnabled) << "no connection: " << QuotedLines(view.Log);
    std::size_t offset = 0;
    auto cut = cuts.begin();
    for (const std::string& turn : turns) {
      for (std::size_t at = 0; at < turn.size();) {
        while (cut != cuts.end() && *cut <= offset + at) ++cut;
        const std::size_t end = cut == cuts.end() ? turn.size() : std::min(turn.size(), *cut - offset);
        form.Telnet1DataAvailable(form.Telnet1, turn.substr(at, end - at));
        at = end;
      }
      offset += turn.size();
    }
    // Idle, or asking for the password where the view asks.
    if (playerClosesAfter > 0)
      EXPECT_TRUE(testpump::PumpUntil([&] { return view.StartEnabled || view.Pending; }, std::chrono::seconds(10)))
          << "the player's close went unnoticed";
    else
      form.Telnet1.CloseConnection();  // the end step, as the player's close would run it
    EXPECT_TRUE(peer.WaitClientClosed(std::chrono::seconds(5)));
    return {peer.Lines(), {view.Log.begin() + static_cast<std::ptrdiff_t>(before), view.Log.end()}};
  }

  // Every cut of the turns gives Lines and Log.
  void ExpectEveryCut(const std::vector<std::string>& turns, const std::vector<std::string>& lines,
                      const std::vector<std::string>& log, std::size_t playerClosesAfter = 0) {
    std::size_t size = 0;
    for (const std::string& turn : turns) size += turn.size();
    for (const std::vector<std::size_t>& cuts : Cuts(size)) {
      std::string where;
      for (std::size_t at : cuts) where += " " + std::to_string(at);
      SCOPED_TRACE("cut at" + (cuts.empty() ? std::string(" nothing") : cuts.size() > 8 ? " many" : where));
      const TRun run = Feed(turns, cuts, playerClosesAfter);
      EXPECT_EQ(run.Lines, lines);
      EXPECT_EQ(run.Log, log) << QuotedLines(run.Log);
      if (HasFailure()) return;  // one cut's story is enough
    }
  }

  int Runs_ = 0;
};

TEST_F(CutDialogue, AWholeSessionIsTheSameHoweverItIsCut) {
  // A greeting that mentions the password before the login prompt, "Last login:" after the
  // password, insmod's notes between the prompts: none is a prompt, wherever a read ends.
  std::vector<std::string> turns = {
      "\r\nLinux 2.4.22-em86xx (player) (ttyp0)\r\n\r\nForgot the root password: see the sticker\r\nplayer login: ",
      "Password: ", "\r\nLast login: Tue Dec 15 21:04:11 on ttyp0\r\n" + kShell};
  for (std::size_t i = 0; i + 1 < kScript.size(); ++i)
    turns.push_back(kScript[i].starts_with("/sbin/insmod")
                        ? "\r\nUsing /lib/modules/2.4.22-em86xx/" + kScript[i].substr(13) + dialogue::ReplyTo(i)
                        : dialogue::ReplyTo(i));
  std::vector<std::string> log = dialogue::FullSessionLog(turns);
  ExpectEveryCut(turns, dialogue::ClientLines(kSecret), log);
  ExpectPasswordNeverShown();
}

// The password in the player's text, however it is dressed, and the notices that only mention a
// prompt's word: each fed uncut and cut everywhere.
TEST_F(CutDialogue, ThePasswordNeverShowsAndGoesOnlyWhereItBelongs) {
  const std::string& interrupted = sessionends::kInterrupted;
  const std::string& sep = sessionends::kSeparator;
  const std::string& mayBe = sessionends::kMayBeWithoutNdas;
  const std::string shell = "[root]:~#" + kScript[0];
  struct Case {
    const char* why;
    std::vector<std::string> turns;
    std::vector<std::string> lines;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"an echo of the password", {"login: ", "Password: ", kSecret + "\r\n" + kShell},
       {"root", kSecret, kScript[0]}, {"login:root", "Password:", "*****\r\n\r\n" + shell, interrupted, mayBe, sep}},
      {"an echo in capitals", {"login: ", "Password: ", "PW-S3CRET\r\n" + kShell},
       {"root", kSecret, kScript[0]}, {"login:root", "Password:", "*****\r\n\r\n" + shell, interrupted, mayBe, sep}},
      {"an echo with a control sequence inside", {"login: ", "Password: ", "pw-s3cr\x1B[Ket\r\n" + kShell},
       {"root", kSecret, kScript[0]}, {"login:root", "Password:", "*****\r\n\r\n" + shell, interrupted, mayBe, sep}},
      {"an echo with NULs and backspaces between its letters",
       {"login: ", "Password: ", std::string("p\0w-\0s\b3cret\r\n", 14) + kShell},
       {"root", kSecret, kScript[0]}, {"login:root", "Password:", "*****\r\n\r\n" + shell, interrupted, mayBe, sep}},
      {"an echo the connection cut short shows no part of it", {"login: ", "Password: ", "\r\npw-s3c"},
       {"root", kSecret}, {"login:root", "Password:", "*****", interrupted, sep}},
      {"a notice ending in \"password:\" before any login prompt gets nothing",
       {"\r\nChange the default password:", " it is printed on the box\r\nlogin: ", "Password: "},
       {"root", kSecret},
       {"Change the default password: it is printed on the box\r\nlogin:root", "Password:", interrupted, sep}},
      {"\"Last login:\" before a login prompt gets no user name",
       {"\r\nLast login:", " Tue Dec 15 21:04:11 on ttyp0\r\nlogin: "},
       {"root"}, {"Last login: Tue Dec 15 21:04:11 on ttyp0\r\nlogin:root", interrupted, sep}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectEveryCut(c.turns, c.lines, c.log);
  }
  ExpectPasswordNeverShown();
}

// Text that comes without a prompt reaches the log: an insmod error between two prompts, and a
// banner cut in two.
TEST_F(CutDialogue, TextBetweenPromptsIsShownWithTheNextPrompt) {
  const std::vector<std::string> turns = {"\r\nLinux 2.4.22-em86xx ", "(player) (ttyp0)\r\nlogin: ", "Password: ",
                                          kShell, kShell, kShell, kShell,
                                          "\r\ninsmod: ndas_sal.o: init_module: Device or resource busy",
                                          kShell};
  ExpectEveryCut(turns, {"root", kSecret, kScript[0], kScript[1], kScript[2], kScript[3], kScript[4]},
                 {"Linux 2.4.22-em86xx (player) (ttyp0)\r\nlogin:root", "Password:", "[root]:~#" + kScript[0],
                  "[root]:~#" + kScript[1], "[root]:~#" + kScript[2], "[root]:~#" + kScript[3],
                  "insmod: ndas_sal.o: init_module: Device or resource busy\r\n[root]:~#" + kScript[4],
                  sessionends::kInterrupted, sessionends::kMayBeWithoutNdas, sessionends::kSeparator});
}

// Each module command's answer, the text up to the next shell prompt, however it is cut: rmmod
// says nothing when it unloads, insmod's notes and warnings are no failure, and any other word of
// rmmod's, or insmod's word that the module exists or failed, is a module the player kept.
TEST_F(CutDialogue, EachModuleCommandsAnswerIsRead) {
  const std::string busyEmu = "rmmod: ndas_emu: Device or resource busy";
  const std::string taint =
      "Warning: loading ndas_core.o will taint the kernel: no license\r\n"
      "  See the documentation for information about tainted modules\r\n"
      "Module ndas_core loaded, with warnings";
  struct Case {
    const char* why;
    std::size_t command;  // the script's line whose answer is given; the others print as usual
    std::string answer;   // before the prompt's line end
    std::string outcome;  // the entry before the separator
    bool echo = false;    // the player echoes each command line first
  };
  const std::string failed = G("ModuleFailedStart");
  const std::string unloadMiddle = G("ModuleNotUnloadedMiddle"), reloadMiddle = G("ModuleNotReloadedMiddle");
  const std::string end = G("ModuleFailedEnd");
  const Case cases[] = {
      {"rmmod busy", 0, "\r\n" + busyEmu, failed + "ndas_emu" + unloadMiddle + busyEmu + end},
      {"rmmod in use, on two lines: quoted on one", 1, "\r\nrmmod: ndas_core:\r\n  in use by ndas_emu",
       failed + "ndas_core" + unloadMiddle + "rmmod: ndas_core: in use by ndas_emu" + end},
      {"rmmod not permitted, quoting the password: masked", 2, "\r\nrmmod: " + kSecret + ": Operation not permitted",
       failed + "ndas_sal" + unloadMiddle + "rmmod: *****: Operation not permitted" + end},
      {"a module that was not loaded is no failure", 0, "\r\nrmmod: module ndas_emu is not loaded", G("Restarted")},
      {"insmod: the module exists", 3, "\r\ninsmod: ndas_sal.o: File exists",
       failed + "ndas_sal" + reloadMiddle + "insmod: ndas_sal.o: File exists" + end},
      {"insmod: failed", 5, "\r\ninsmod: ndas_emu.o: insmod ndas_emu.o failed",
       failed + "ndas_emu" + reloadMiddle + "insmod: ndas_emu.o: insmod ndas_emu.o failed" + end},
      {"insmod's taint warning is no failure", 4, "\r\n" + taint, G("Restarted")},
      // Each tool's words that the module was not loaded, on a line that names it: no failure.
      {"old BusyBox: absent", 0, "\r\nrmmod: ndas_emu: No such file or directory", G("Restarted")},
      {"newer BusyBox: absent", 1, "\r\nrmmod: can't unload module 'ndas_core': No such file or directory",
       G("Restarted")},
      {"BusyBox between: absent, through its insmod error table", 2,
       "\r\nrmmod: cannot unload 'ndas_sal': unknown symbol in module, or unknown parameter", G("Restarted")},
      {"kmod: absent", 0, "\r\nrmmod: ERROR: Module ndas_emu is not currently loaded", G("Restarted")},
      {"older kmod: absent", 1, "\r\nrmmod: ERROR: Module ndas_core does not exist in /proc/modules", G("Restarted")},
      {"an echo, then kmod's absent", 0, "\r\nrmmod: ERROR: Module ndas_emu is not currently loaded", G("Restarted"),
       true},
      // Busy, in use: the module stayed.
      {"newer BusyBox: busy", 0, "\r\nrmmod: can't unload module 'ndas_emu': Resource temporarily unavailable",
       failed + "ndas_emu" + unloadMiddle + "rmmod: can't unload module 'ndas_emu': Resource temporarily unavailable" + end},
      {"kmod: in use", 1, "\r\nrmmod: ERROR: Module ndas_core is in use by: ndas_emu",
       failed + "ndas_core" + unloadMiddle + "rmmod: ERROR: Module ndas_core is in use by: ndas_emu" + end},
      // A shell without rmmod names the command, not the module.
      {"ash without /sbin/rmmod", 0, "\r\n-sh: /sbin/rmmod: not found",
       failed + "ndas_emu" + unloadMiddle + "-sh: /sbin/rmmod: not found" + end},
      {"bash without /sbin/rmmod", 0, "\r\n-bash: /sbin/rmmod: No such file or directory",
       failed + "ndas_emu" + unloadMiddle + "-bash: /sbin/rmmod: No such file or directory" + end},
      // insmod's failure words of each tool are named.
      {"old BusyBox: init_module", 3, "\r\ninit_module: Device or resource busy",
       failed + "ndas_sal" + reloadMiddle + "init_module: Device or resource busy" + end},
      {"modutils: unresolved symbol", 3, "\r\nndas_sal.o: unresolved symbol ndas_sal_register",
       failed + "ndas_sal" + reloadMiddle + "ndas_sal.o: unresolved symbol ndas_sal_register" + end},
      {"newer BusyBox: there already", 4, "\r\ninsmod: can't insert 'ndas_core.o': File exists",
       failed + "ndas_core" + reloadMiddle + "insmod: can't insert 'ndas_core.o': File exists" + end},
      {"kmod: unknown symbol", 5, "\r\ninsmod: ERROR: could not insert module ndas_emu.o: Unknown symbol in module",
       failed + "ndas_emu" + reloadMiddle + "insmod: ERROR: could not insert module ndas_emu.o: Unknown symbol in module" +
           end},
      {"BusyBox: the file unread", 3, "\r\ninsmod: can't read 'ndas_sal.o': No such file or directory",
       failed + "ndas_sal" + reloadMiddle + "insmod: can't read 'ndas_sal.o': No such file or directory" + end},
      {"modutils: the taint warnings with their See line", 4,
       "\r\nWarning: loading ndas_core.o will taint the kernel: no license\r\n"
       "  See http://www.tux.org/lkml/#export-tainted for information about tainted modules\r\n"
       "Module ndas_core loaded, with warnings",
       G("Restarted")},
      // The player's words are quoted up to 200 characters.
      {"a long answer is cut", 0, "\r\nrmmod: ndas_emu: " + std::string(300, 'x'),
       failed + "ndas_emu" + unloadMiddle + "rmmod: ndas_emu: " + std::string(183, 'x') + G("CutMark") + end},
      {"an echo of each command line is no answer", 0, "", G("Restarted"), true},
      {"an echo, then rmmod busy", 0, "\r\n" + busyEmu, failed + "ndas_emu" + unloadMiddle + busyEmu + end, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> turns = {"\r\nplayer login: ", "Password: ", kShell};
    for (std::size_t i = 0; i + 1 < kScript.size(); ++i)
      turns.push_back((c.echo ? kScript[i] + "\r\n" : "") + (i == c.command ? c.answer + kShell : dialogue::ReplyTo(i)));
    std::vector<std::string> log = dialogue::FullSessionLog(turns);
    log.end()[-2] = c.outcome;
    // The log never shows the password, in the player's words either.
    for (std::string& entry : log)
      for (std::size_t at; (at = entry.find(kSecret)) != std::string::npos;) entry.replace(at, kSecret.size(), "*****");
    ExpectEveryCut(turns, dialogue::ClientLines(kSecret), log);
  }
  ExpectPasswordNeverShown();
}

// Everything after "lsmod" went out is its listing: a prompt-looking line alone as its first
// words (the window sends "exit" on it) hides no module that follows.
TEST_F(CutDialogue, TheListingIsEverythingAfterLsmod) {
  std::vector<std::string> turns = {"\r\nplayer login: ", "Password: ", kShell};
  for (std::size_t i = 0; i < dialogue::kListModulesIndex; ++i) turns.push_back(dialogue::ReplyTo(i));
  turns.push_back(kShell);
  std::vector<std::string> log = dialogue::FullSessionLog(turns);
  turns.push_back(dialogue::kModuleList + kShell);
  ExpectEveryCut(turns, dialogue::ClientLines(kSecret), log);
}

// After the password, before any shell prompt, the player's close is its refusal, with or
// without a word first.
TEST_F(CutDialogue, APlayerThatHangsUpOnThePasswordRefusedIt) {
  const std::string refused = RefusedLine(kSettingsFile);
  const std::string& interrupted = sessionends::kInterrupted;
  const std::string& sep = sessionends::kSeparator;
  ExpectEveryCut({"login: ", "Password: ", "\r\nLogin incorrect\r\n"}, {"root", kSecret},
                 {"login:root", "Password:", "Login incorrect", refused, interrupted, sep}, 2);
  ExpectEveryCut({"login: ", "Password: "}, {"root", kSecret}, {"login:root", "Password:", refused, interrupted, sep}, 2);
}

TEST_F(SessionTest, ShellPromptsAfterExitAreIgnored) {
  auto script = FullDialogue("");
  script.insert(script.end() - 1, P::Write(kShell));
  P peer("127.0.0.32", 23, script);
  Run("127.0.0.32");
  EXPECT_EQ(Entries, dialogue::FullSessionLog(FullChunks(""))) << QuotedLines(Entries);
  EXPECT_EQ(peer.Lines().size(), 10u);
  EXPECT_EQ(form.CommandIndex, 8);
}

TEST_F(SessionTest, EmptyPasswordSendsABareLineEnd) {
  TRecordingView quiet;
  TForm1 other(quiet, {.Password = "", .Resolver = &resolver});
  other.Created();
  quiet.Address = "127.0.0.33";
  P peer("127.0.0.33", 23, {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(), P::Close()});
  other.Click("BitBtn1");
  ASSERT_TRUE(PumpUntilIdle(quiet, std::chrono::seconds(10))) << "the session did not end";
  ASSERT_TRUE(peer.WaitEnd(std::chrono::seconds(5)));
  EXPECT_EQ(peer.Received(), "root\r\n\r\n");
  // The player hung up after the password, before any shell prompt: it refused it.
  ASSERT_GE(quiet.Log.size(), 3u);
  EXPECT_EQ(quiet.Log.end()[-3], G("PasswordRefusedStart") + G("SettingsFileUnknown") + G("PasswordRefusedEnd"));
  EXPECT_EQ(std::vector<std::string>(quiet.Log.end() - 2, quiet.Log.end()), dialogue::InterruptedEnd())
      << QuotedLines(quiet.Log);
  other.Closing();
}

// Each failed connect: the fixed line, then one line that says why. No row asks a resolver.
TEST_F(SessionTest, ConnectFailuresSayWhy) {
  constexpr TIPv4Interface kLan{0xC000020A, 0xFFFFFF00, true, false};   // 192.0.2.10/24
  constexpr TIPv4Interface kDown{0xC6336401, 0xFFFFFF00, false, false};  // 198.51.100.1/24, down
  // 255.255.255.191 is a /25 by its leading ones, as the search reads it (a /31 by all its ones).
  constexpr TIPv4Interface kHoled{0xC000020A, 0xFFFFFFBF, true, false};       // 192.0.2.10
  constexpr TIPv4Interface kHoledNear{0x7F000301, 0xFFFFFFBF, true, false};   // 127.0.3.1, not flagged loopback
  const std::string outside = G("OutsideNetworksStart") + "192.0.2.0/24" + G("OutsideNetworksEnd");
  struct Case {
    const char* why;
    std::string address;
    bool noAnswer;  // nothing answers: the attempt must end at the window's limit, not before
    std::vector<TIPv4Interface> interfaces;
    std::string cause;
  };
  const Case cases[] = {
      {"nobody listens: refused", "127.0.3.1", false, {testresolver::kLoopback}, G("ConnectRefused")},
      {"refused even from outside this computer's networks", "127.0.3.2", false, {kLan}, G("ConnectRefused")},
      {"no answer within the limit", "127.0.3.3", true, {testresolver::kLoopback}, G("ConnectNoAnswer")},
      {"no answer inside loopback's network says nothing of networks", "127.0.3.4", true, {kLan, kDown, testresolver::kLoopback}, G("ConnectNoAnswer")},
      {"no answer, the address outside every network that is up", "127.0.3.5", true, {kDown, kLan}, outside},
      {"no answer, and no network but loopback's is up", "127.0.3.6", true, {kDown}, G("NoNetworks")},
      {"no answer, a holed mask's network named up to its hole", "127.0.3.7", true, {kHoled},
       G("OutsideNetworksStart") + "192.0.2.0/25" + G("OutsideNetworksEnd")},
      // 127.0.3.71 is inside 127.0.3.0/25, though not under the mask's every one.
      {"no answer inside a holed mask's network, read up to its hole", "127.0.3.71", true, {kHoledNear},
       G("ConnectNoAnswer")},
      {"five numbers are no address", "1.2.3.4.5", false, {}, G("ConnectBadAddress")},
      {"a number above 255 is no address", "999.1.1.1", false, {}, G("ConnectBadAddress")},
      // A resolver reads these as numbers; refused alike, before any lookup.
      {"fewer parts", "127.1", false, {}, G("ConnectBadAddress")},
      {"one big number", "2130706433", false, {}, G("ConnectBadAddress")},
      {"hex parts", "0x7f.1", false, {}, G("ConnectBadAddress")},
      {"one hex number", "0x7F000001", false, {}, G("ConnectBadAddress")},
      {"octal parts", "0177.0.0.1", false, {}, G("ConnectBadAddress")},
      {"nothing typed", "", false, {}, G("ConnectBadAddress")},
      // Forms that would dial another host than the one written, this computer or many: refused.
      {"a leading zero, which ping reads as octal", "127.0.0.010", false, {}, G("ConnectBadAddress")},
      {"a lone leading zero", "127.0.3.07", false, {}, G("ConnectBadAddress")},
      {"0.0.0.0, this computer", "0.0.0.0", false, {}, G("ConnectBadAddress")},
      {"the broadcast address", "255.255.255.255", false, {}, G("ConnectBadAddress")},
      {"the first multicast address", "224.0.0.1", false, {}, G("ConnectBadAddress")},
      {"the last multicast address", "239.255.255.255", false, {}, G("ConnectBadAddress")},
      {"a name nobody knows", "nobody.test", false, {}, G("ConnectBadAddress")},
      {"a name whose lookup never answers: its own line, at the limit", std::string(testresolver::kStuckName), true, {},
       G("ConnectLookupSlow2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A listener on address:23 whose accept queue is full: the connect gets no answer.
    std::optional<loopback::TListener> silent;
    if (c.noAnswer && c.address.starts_with("127.")) {
      silent.emplace(c.address, 0, 23);
      ASSERT_TRUE(silent->FillBacklog());
    }
    const TResolverCalls resolver = testresolver::Calls(true, c.interfaces);
    TRecordingView quiet;
    TForm1 other(quiet, {.Resolver = &resolver});
    other.Created();
    quiet.Address = c.address;
    const std::size_t banner = quiet.Log.size();
    const auto start = std::chrono::steady_clock::now();
    other.Click("BitBtn1");
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.noAnswer) {
      EXPECT_GE(took, kWindowConnectLimit);
      EXPECT_LT(took, kWindowConnectLimit + kBusyMachineRoom);
    }
    EXPECT_TRUE(quiet.StartEnabled);
    EXPECT_FALSE(quiet.Busy);
    const std::vector<std::string> added(quiet.Log.begin() + static_cast<std::ptrdiff_t>(banner), quiet.Log.end());
    EXPECT_EQ(added, (std::vector<std::string>{G("ConnectFailed"), c.cause})) << QuotedLines(added);
    EXPECT_EQ(other.Outcome(), TForm1::TOutcome::NotConnected);
    other.Closing();
  }
}

// A failure no system gave a code for is worded without one: "code 0" would be made up. Here
// the owner's lookup call fails by an exception of its own, on a connect without a limit, made
// here and on the reader alike.
TEST_F(SessionTest, AFailureWithoutACodeIsWordedWithoutOne) {
  TResolverCalls resolver = testresolver::Calls();
  resolver.LookupIPv4 = [](const std::string&, std::uint32_t&) -> int { throw std::runtime_error("no lookup"); };
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "on the reader" : "here");
    TRecordingView quiet;
    TForm1 other(quiet, {.Resolver = &resolver, .ConnectLimitMs = 0, .ConnectInBackground = background,
                         .SearchAfterFailedConnect = false});
    other.Created();
    quiet.Address = "player.test";
    const std::size_t banner = quiet.Log.size();
    other.Click("BitBtn1");
    ASSERT_TRUE(PumpUntilIdle(quiet, std::chrono::seconds(15))) << QuotedLines(quiet.Log);
    const std::vector<std::string> added(quiet.Log.begin() + static_cast<std::ptrdiff_t>(banner), quiet.Log.end());
    EXPECT_EQ(added, (std::vector<std::string>{G("ConnectFailed"), G("ConnectOtherNoCode")})) << QuotedLines(added);
    EXPECT_EQ(other.Outcome(), TForm1::TOutcome::NotConnected);
    other.Closing();
  }
}

TEST_F(SessionTest, TheAddressGoesToTheClientAsTyped) {
  // Not normalised (a name that needs a lookup is avoided: it would ask a resolver).
  Run("LocalHost");
  EXPECT_EQ(form.Telnet1.Host, "LocalHost");
  EXPECT_EQ(Entries, (std::vector<std::string>{G("ConnectFailed"), G("ConnectRefused")})) << QuotedLines(Entries);
}

TEST_F(SessionTest, ANameIsLookedUpAndConnected) {
  const std::string address(testresolver::kPlayerAddress);
  P peer(address, 23, {P::Write("login: "), P::AwaitLine(), P::Close()});
  Run(std::string(testresolver::kPlayerName));
  EXPECT_EQ(Entries, (std::vector<std::string>{"login:root", G("Interrupted"), G("Separator")}))
      << QuotedLines(Entries);
  ASSERT_TRUE(peer.WaitEnd(std::chrono::seconds(5)));
  EXPECT_EQ(peer.Lines(), std::vector<std::string>{"root"});
}

TEST_F(SessionTest, ClosingTheWindowMidSessionDisconnects) {
  P peer("127.0.0.34", 23, {P::Write("login: "), P::AwaitLine()});
  view.Address = "127.0.0.34";
  form.Click("BitBtn1");
  ASSERT_TRUE(testpump::PumpUntil([&] { return !peer.Lines().empty(); }, std::chrono::seconds(10)))
      << "the user name never came";
  ASSERT_EQ(peer.Lines(), std::vector<std::string>{"root"});
  EXPECT_FALSE(view.StartEnabled);

  form.Closing();
  EXPECT_TRUE(peer.WaitClientClosed(std::chrono::seconds(5)));
  ASSERT_GE(view.Log.size(), 2u);
  EXPECT_EQ(view.Log.back(), G("Separator"));
  EXPECT_TRUE(view.StartEnabled);
  // The start button's handle switched the start button and nothing else.
  EXPECT_EQ(view.Requests,
            (std::vector<std::string>{"disable BitBtn1", "busy cursor", "enable BitBtn1", "default cursor"}));
}

// A press while a session runs (the button is disabled then, but a click may still come) changes
// nothing: no line, no failure made up, and the session goes on where it was. The player holds
// the connection open after the user name, so the press surely meets a running session.
TEST_F(SessionTest, APressWhileConnectedChangesNothing) {
  P peer("127.0.0.41", 23, {P::Write("login: "), P::AwaitLine(), P::AwaitLine()});
  view.Address = "127.0.0.41";
  form.Click("BitBtn1");
  ASSERT_TRUE(testpump::PumpUntil([&] { return !peer.Lines().empty(); }, std::chrono::seconds(10)))
      << "the user name never came";
  const std::vector<std::string> log = view.Log;
  const std::vector<std::string> requests = view.Requests;
  form.Click("BitBtn1");
  EXPECT_EQ(view.Log, log) << QuotedLines(view.Log);
  EXPECT_EQ(view.Requests, requests);
  EXPECT_TRUE(view.Busy);
  // The session was not started over: the connection is the first one, and it ends by our close
  // as that one alone.
  form.Closing();
  EXPECT_TRUE(peer.WaitClientClosed(std::chrono::seconds(5)));
  EXPECT_EQ(peer.Lines(), std::vector<std::string>{"root"});
  EXPECT_EQ(view.Log.back(), G("Separator"));
  EXPECT_EQ(std::vector<std::string>(view.Log.begin(), view.Log.begin() + std::ptrdiff_t(log.size())), log);
  EXPECT_EQ(view.Log.size(), log.size() + 2) << QuotedLines(view.Log);
}

// The user's close mid-script is no reason to connect again: the session ends as it is.
TEST_F(SessionTest, ClosingTheWindowMidScriptConnectsNoMore) {
  P peer("127.0.0.38", 23, {P::Write("[root]:~# "), P::AwaitLine()});
  view.Address = "127.0.0.38";
  const std::size_t before = view.Log.size();
  form.Click("BitBtn1");
  ASSERT_TRUE(testpump::PumpUntil([&] { return !peer.Lines().empty(); }, std::chrono::seconds(10)))
      << "the first command never came";
  form.Closing();
  EXPECT_TRUE(peer.WaitClientClosed(std::chrono::seconds(5)));
  // Whatever a second connect would have left on the queue runs now.
  mainthread::WaitAndRunPendingCalls(std::chrono::milliseconds(200));
  const std::vector<std::string> added(view.Log.begin() + static_cast<std::ptrdiff_t>(before), view.Log.end());
  EXPECT_EQ(added, (std::vector<std::string>{"[root]:~#" + kScript[0], G("Interrupted"), G("MayBeWithoutNdas"),
                                             G("Separator")}))
      << QuotedLines(added);
  EXPECT_TRUE(view.StartEnabled);
  EXPECT_FALSE(view.Busy);
}

// The second session waits on the main-thread queue for the end notice to return; the window's
// close and the console's interrupt that come first drop it, and the press ends there, idle.
TEST_F(SessionTest, AQueuedSecondSessionIsDroppedByTheCloseAndByAnInterrupt) {
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "the window's close" : "an interrupt");
    const std::string address = close ? "127.0.0.39" : "127.0.0.40";
    P peer(address, 23, {P::Write("[root]:~# "), P::AwaitLine()});
    TRecordingView quiet;
    TForm1 other(quiet, {.Password = kSecret, .Resolver = &resolver});
    other.Created();
    quiet.Address = address;
    other.Click("BitBtn1");
    ASSERT_TRUE(testpump::PumpUntil([&] { return !peer.Lines().empty(); }, std::chrono::seconds(10)))
        << "the first command never came";
    const std::size_t before = quiet.Log.size();
    // The end notice as the reader raises it, with the connection cut short after the first rmmod.
    other.Telnet1Disconnected(other.Telnet1);
    EXPECT_EQ(quiet.Log.back(), G("SessionRetry"));
    EXPECT_FALSE(quiet.StartEnabled);
    if (close)
      other.Closing();
    else
      other.ForgoRetry();
    EXPECT_TRUE(quiet.StartEnabled);
    EXPECT_FALSE(quiet.Busy);
    EXPECT_EQ(other.Outcome(), TForm1::TOutcome::Interrupted);
    // The queued connect runs now, and finds nothing to do.
    mainthread::WaitAndRunPendingCalls(std::chrono::milliseconds(200));
    const std::vector<std::string> added(quiet.Log.begin() + static_cast<std::ptrdiff_t>(before), quiet.Log.end());
    EXPECT_EQ(added, (std::vector<std::string>{G("SessionRetry"), G("Interrupted"), G("MayBeWithoutNdas"),
                                               G("Separator")}))
        << QuotedLines(added);
    other.Closing();
  }
}

// "я" is 0xFF in CP1251: it goes doubled (IAC IAC), so the player reads the letter, and the
// password works.
TEST_F(SessionTest, APasswordWithYaLogsIn) {
  const std::string password(std::string_view("яблоко"_cp1251));
  TRecordingView quiet;
  TForm1 other(quiet, {.Password = password, .Resolver = &resolver});
  other.Created();
  emu::TPlayerEmulator player({.Address = "127.0.0.37", .Password = password});
  player.Start();
  quiet.Address = "127.0.0.37";
  other.Click("BitBtn1");
  ASSERT_TRUE(PumpUntilIdle(quiet, std::chrono::seconds(15))) << "the session did not end";
  EXPECT_EQ(quiet.Log.end()[-2], G("Restarted")) << QuotedLines(quiet.Log);
  EXPECT_EQ(player.Lines(), dialogue::ClientLines(password)) << Quoted(player.Received());
  EXPECT_NE(player.Received().find("\xFF\xFF\xE1"), std::string::npos) << Quoted(player.Received());
  for (const std::string& line : quiet.Log) EXPECT_EQ(line.find(password), std::string::npos) << Quoted(line);
  other.Closing();
}

// Every way a session can end, through the window's logic without a window (the table in
// tests/support/session_ends.h), so that a build without a front end catches them too.
class SessionEnd : public testing::TestWithParam<std::size_t> {};

TEST_P(SessionEnd, EndsByItselfWithItsLineAndIdle) {
  mainthread::MarkMainThread();
  const sessionends::TEndCase& c = sessionends::Cases()[GetParam()];
  const std::string address = "127.0.7." + std::to_string(10 + GetParam());
  emu::TPlayerEmulator player(
      {.Address = address, .Fault = c.Fault, .Tool = c.Tool, .Password = kSecret, .Sessions = c.Sessions});
  player.Start();
  const TResolverCalls resolver = testresolver::Calls();
  TRecordingView view;
  TForm1 form(view, {.Password = kSecret, .SettingsFile = sessionends::kSettingsFile, .Resolver = &resolver,
                     .SilenceLimitMs = sessionends::kSilenceLimitMs, .SessionLimitMs = c.SessionLimitMs});
  form.Created();
  view.Address = address;
  form.Click("BitBtn1");
  EXPECT_TRUE(view.Busy);
  ASSERT_TRUE(PumpUntilIdle(view, std::chrono::seconds(15) + std::chrono::milliseconds(c.SessionLimitMs)))
      << QuotedLines(view.Log);
  EXPECT_FALSE(view.Busy);
  ASSERT_GE(view.Log.size(), c.Tail.size());
  EXPECT_EQ(std::vector<std::string>(view.Log.end() - std::ssize(c.Tail), view.Log.end()), c.Tail) << QuotedLines(view.Log);
  for (const std::string& line : view.Log) EXPECT_EQ(line.find(kSecret), std::string::npos) << Quoted(line);
  // Each entry comes with its kind: a front end that shows less picks by kind alone.
  ASSERT_EQ(view.Kinds.size(), view.Log.size());
  const std::string outcomes[] = {sessionends::kRestarted, sessionends::kInterrupted,
                                  usertexts::Cp1251("ConnectFailed")};
  for (std::size_t i = 0; i < view.Log.size(); ++i) {
    const std::string& entry = view.Log[i];
    SCOPED_TRACE(Quoted(entry));
    EXPECT_EQ(view.Kinds[i] == TLogKind::Separator, entry == sessionends::kSeparator);
    if (std::ranges::find(outcomes, entry) != std::end(outcomes)) {
      EXPECT_EQ(view.Kinds[i], TLogKind::Outcome);
    }
    if (entry == sessionends::kMayBeWithoutNdas) {
      EXPECT_EQ(view.Kinds[i], TLogKind::Advice);
    }
    if (entry == usertexts::Cp1251("SessionRetry")) {
      EXPECT_EQ(view.Kinds[i], TLogKind::Notice);
    }
  }
  // The press ends in one outcome, with the entries of its reason and advice around it.
  std::size_t end = view.Log.size() - (view.Kinds.back() == TLogKind::Separator ? 1 : 0);
  std::size_t outcomesAtTheEnd = 0;
  while (end > 0 && (view.Kinds[end - 1] == TLogKind::Outcome || view.Kinds[end - 1] == TLogKind::Reason ||
                     view.Kinds[end - 1] == TLogKind::Advice))
    outcomesAtTheEnd += view.Kinds[--end] == TLogKind::Outcome;
  EXPECT_EQ(outcomesAtTheEnd, 1u) << QuotedLines(view.Log);
  EXPECT_TRUE(player.WaitForSessions(c.Sessions, std::chrono::seconds(5))) << "the connection was left open";
  EXPECT_EQ(player.Lines(), c.Lines(kSecret)) << Quoted(player.Received());
  form.Closing();
}

INSTANTIATE_TEST_SUITE_P(Faults, SessionEnd, testing::Range<std::size_t>(0, sessionends::Cases().size()),
                         [](const auto& info) { return std::string(sessionends::Cases()[info.param].Name); });

// The emulator's faults that the scripted peers above do not play: more than 1 MiB of console
// text before the login prompt, and Cyrillic and 0xFF bytes in the output.
TEST_F(SessionTest, EmulatorFaultsStillComplete) {
  const struct {
    emu::TFault fault;
    const char* address;
  } cases[] = {{emu::TFault::Flood, "127.0.0.35"}, {emu::TFault::Cp1251Output, "127.0.0.36"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(emu::FaultName(c.fault)));
    emu::TPlayerEmulator player({.Address = c.address, .Fault = c.fault, .Password = kSecret});
    player.Start();
    Run(c.address);
    ASSERT_GE(Entries.size(), 12u) << QuotedLines(Entries);
    EXPECT_EQ(Entries[Entries.size() - 2], G("Restarted")) << QuotedLines(Entries);
    EXPECT_EQ(Entries.back(), G("Separator"));
    EXPECT_EQ(player.Lines(), dialogue::ClientLines(kSecret)) << Quoted(player.Received());
  }
  ExpectPasswordNeverShown();
}

// A player slow to say its first byte is waited for on the first connection, however late
// within the silence limit; at each first-word limit the client dials a fresh connection beside
// it, and keeps whichever speaks first, so a player that never learnt of the first connection is
// served on the fresh one; a player that never speaks still ends by silence after the silence
// limit. The window hears of one connection.
namespace {

constexpr int kFirstWordMs = 400;

// A window whose first-word limit is short, its silence limit as given.
struct TFreshWindow {
  TFreshWindow(const TResolverCalls& resolver, int silenceMs, bool background = false)
      : form(view, {.Password = kSecret, .Resolver = &resolver, .SilenceLimitMs = silenceMs,
                    .FirstWordLimitMs = kFirstWordMs, .ConnectInBackground = background}) {
    form.Created();
  }
  ~TFreshWindow() { form.Closing(); }
  TRecordingView view;
  TForm1 form;
};

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace

TEST_F(SessionTest, AConnectionThePlayerForgotIsReplacedByAFreshOne) {
  const std::string address = "127.0.12.1";
  P peer(address, 23, 1, FullDialogue(""));
  TFreshWindow w(resolver, 10000);
  w.view.Address = address;
  const std::size_t before = w.view.Log.size();
  w.form.Click("BitBtn1");
  ASSERT_TRUE(PumpUntilIdle(w.view, std::chrono::seconds(15))) << QuotedLines(w.view.Log);
  const std::vector<std::string> added(w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end());
  // The same log as a session on the first connection: the fresh connect leaves no line.
  EXPECT_EQ(added, dialogue::FullSessionLog(FullChunks(""))) << QuotedLines(added);
  EXPECT_EQ(w.form.Outcome(), TForm1::TOutcome::Restarted);
  EXPECT_EQ(peer.Accepted(), 2);
  EXPECT_EQ(peer.MostOpenAtOnce(), 2);
  EXPECT_EQ(peer.ReceivedWhileSilent(), "") << Quoted(peer.ReceivedWhileSilent());
  EXPECT_EQ(peer.Lines(), dialogue::ClientLines(kSecret)) << Quoted(peer.Received());
}

// A player whose every connection says its first byte only a while after the accept: restarted
// on the first connection, nothing ever sent on the fresh ones beside it, never more than two
// open at once. Before and past the first-word limit, several limits past it, near the silence
// limit; foreground and background connects (the window's and the console's).
TEST_F(SessionTest, APlayerSlowToSpeakIsServedOnTheFirstConnection) {
  const struct {
    const char* name;
    int delayMs;
    bool background;
    const char* address;
  } cases[] = {{"at half the limit", kFirstWordMs / 2, false, "127.0.12.10"},
               {"just past the limit (4.1 s of 4)", kFirstWordMs * 41 / 40, false, "127.0.12.11"},
               {"1.5 limits (6 s of 4)", kFirstWordMs * 3 / 2, true, "127.0.12.12"},
               {"3 limits (12 s of 4)", kFirstWordMs * 3, false, "127.0.12.13"},
               {"6.25 limits (25 s of 4), near the silence limit", kFirstWordMs * 25 / 4, true, "127.0.12.14"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emu::TPlayerEmulator player({.Address = c.address, .Password = kSecret, .Sessions = 0,
                                 .FirstByteDelay = std::chrono::milliseconds(c.delayMs)});
    player.Start();
    // The silence limit past the slowest row's delay, as 30 s is past 25 s.
    TFreshWindow w(resolver, 3000, c.background);
    w.view.Address = c.address;
    const std::size_t before = w.view.Log.size();
    w.form.Click("BitBtn1");
    ASSERT_TRUE(PumpUntilIdle(w.view, std::chrono::seconds(15))) << QuotedLines(w.view.Log);
    const std::vector<std::string> added(w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end());
    ASSERT_GE(added.size(), 2u) << QuotedLines(added);
    EXPECT_EQ(added[added.size() - 2], G("Restarted")) << QuotedLines(added);
    EXPECT_EQ(w.form.Outcome(), TForm1::TOutcome::Restarted);
    const std::vector<std::string> sessions = player.LinesBySession();
    // Every row runs, so each says whether it was served.
    if (sessions.empty()) {
      ADD_FAILURE() << "nothing was sent on any connection";
      continue;
    }
    EXPECT_EQ(sessions[0], JoinedLines(dialogue::ClientLines(kSecret)));
    for (std::size_t n = 1; n < sessions.size(); ++n) EXPECT_EQ(sessions[n], "") << "connection " << n;
    EXPECT_EQ(player.Lines(), dialogue::ClientLines(kSecret)) << Quoted(player.Received());
  }
}

// Its negotiation alone is the player's word: the connection is kept however long the text
// after it takes (within the silence limit).
TEST_F(SessionTest, ANegotiationAloneKeepsTheConnection) {
  const std::string address = "127.0.12.7";
  std::vector<P::TStep> script = {P::Write("\xFF\xFD\x18"), P::AwaitBytes("\xFF\xFB\x18"),
                                  P::Pause(std::chrono::milliseconds(3 * kFirstWordMs))};
  for (const P::TStep& step : FullDialogue("")) script.push_back(step);
  P peer(address, 23, script);
  TFreshWindow w(resolver, 10000);
  w.view.Address = address;
  const std::size_t before = w.view.Log.size();
  w.form.Click("BitBtn1");
  ASSERT_TRUE(PumpUntilIdle(w.view, std::chrono::seconds(15))) << QuotedLines(w.view.Log);
  const std::vector<std::string> added(w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end());
  EXPECT_EQ(added, dialogue::FullSessionLog(FullChunks(""))) << QuotedLines(added);
  EXPECT_EQ(peer.Accepted(), 1);
  EXPECT_EQ(peer.Received(), "\xFF\xFB\x18"s + dialogue::ClientWire(kSecret)) << Quoted(peer.Received());
}

TEST_F(SessionTest, APlayerSilentOnEveryConnectionEndsBySilenceAfterItsLimit) {
  const std::string address = "127.0.12.2";
  P peer(address, 23, 1000, {});
  // The golden line names 2 s.
  TFreshWindow w(resolver, 2000);
  w.view.Address = address;
  const std::size_t before = w.view.Log.size();
  const auto start = std::chrono::steady_clock::now();
  w.form.Click("BitBtn1");
  ASSERT_TRUE(PumpUntilIdle(w.view, std::chrono::seconds(15))) << QuotedLines(w.view.Log);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> added(w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end());
  EXPECT_EQ(added, (std::vector<std::string>{G("Silence2"), G("Interrupted"), G("Separator")})) << QuotedLines(added);
  EXPECT_EQ(w.form.Outcome(), TForm1::TOutcome::Interrupted);
  EXPECT_FALSE(w.view.Busy);
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  EXPECT_LT(took, std::chrono::milliseconds(2000) + kWindowConnectLimit + kBusyMachineRoom);
  EXPECT_GE(peer.Accepted(), 2);
  // No more than one connection per first-word limit within the silence limit: 2 s / 0.4 s.
  EXPECT_LE(peer.Accepted(), 5);
  EXPECT_LE(peer.MostOpenAtOnce(), 2);
  EXPECT_EQ(peer.ReceivedWhileSilent(), "") << Quoted(peer.ReceivedWhileSilent());
}

// The window's close while the player has said nothing: on the first connection alone, with a
// fresh one beside it, and after several fresh ones. The press ends there, idle, with the lines
// of a close, both connections are closed, and nobody is connected again.
TEST_F(SessionTest, TheCloseEndsTheWaitForTheFirstWordAtEachStep) {
  const struct {
    const char* name;
    int closeAtMs;
    int accepted;  // the first, and one fresh one per first-word limit before the close
    bool background;
    const char* address;
  } cases[] = {{"on the first connection alone", kFirstWordMs / 2, 1, false, "127.0.12.3"},
               {"with a fresh one beside it", kFirstWordMs * 3 / 2, 2, true, "127.0.12.4"},
               {"after several fresh ones", kFirstWordMs * 7 / 2, 4, false, "127.0.12.5"},
               {"after several, connected on the reader", kFirstWordMs * 7 / 2, 4, true, "127.0.12.6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    P peer(c.address, 23, 1000, {});
    TFreshWindow w(resolver, 10000, c.background);
    w.view.Address = c.address;
    TForm1& form = w.form;
    const std::size_t before = w.view.Log.size();
    form.Click("BitBtn1");
    ASSERT_TRUE(testpump::PumpUntil([&] { return peer.Accepted() >= 1; }, std::chrono::seconds(5)));
    const auto connected = std::chrono::steady_clock::now();
    const auto closeAt = connected + std::chrono::milliseconds(c.closeAtMs);
    testpump::PumpUntil([&] { return std::chrono::steady_clock::now() >= closeAt; }, std::chrono::seconds(5));
    form.Closing();
    EXPECT_TRUE(w.view.StartEnabled);
    EXPECT_TRUE(testpump::NothingHappensFor([&] { return peer.Accepted() > c.accepted; },
                                            std::chrono::milliseconds(3 * kFirstWordMs)));
    const std::vector<std::string> added(w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end());
    EXPECT_EQ(added, (std::vector<std::string>{G("Interrupted"), G("Separator")})) << QuotedLines(added);
    EXPECT_EQ(form.Outcome(), TForm1::TOutcome::Interrupted);
    EXPECT_FALSE(w.view.Busy);
    EXPECT_EQ(peer.Accepted(), c.accepted);
    EXPECT_LE(peer.MostOpenAtOnce(), 2);
    EXPECT_EQ(peer.ReceivedWhileSilent(), "");
  }
}

// The console's interrupt, and the window's close, while the second session's player (after a
// first session cut short past its first rmmod) has said nothing yet: the press ends at once as
// interrupted, with the advice that the player may be without NDAS, not with the silence lines.
TEST_F(SessionTest, AnInterruptOrTheCloseEndsTheRetrysSilentConnection) {
  for (const bool interrupt : {true, false}) {
    for (const bool background : {true, false}) {
      SCOPED_TRACE(std::string(interrupt ? "an interrupt" : "the close") + (background ? ", background" : ""));
      const std::string address = "127.0.12." + std::to_string(30 + 2 * interrupt + background);
      P peer(address, 23, {P::Write("[root]:~# "), P::AwaitLine(), P::Reset()}, P::TSilentAfter{});
      TFreshWindow w(resolver, 10000, background);
      w.view.Address = address;
      const std::size_t before = w.view.Log.size();
      w.form.Click("BitBtn1");
      ASSERT_TRUE(testpump::PumpUntil([&] { return peer.Accepted() >= 2; }, std::chrono::seconds(5)));
      // Past a first-word limit, so that a fresh connection is beside the silent one.
      const auto actAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstWordMs * 3 / 2);
      testpump::PumpUntil([&] { return std::chrono::steady_clock::now() >= actAt; }, std::chrono::seconds(5));
      if (interrupt) {
        EXPECT_TRUE(w.form.ForgoRetry());
      } else {
        w.form.Closing();
      }
      ASSERT_TRUE(PumpUntilIdle(w.view, std::chrono::seconds(2))) << QuotedLines(w.view.Log);
      const std::vector<std::string> added(w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end());
      EXPECT_EQ(added, (std::vector<std::string>{"[root]:~#" + kScript[0], G("SessionRetry"), G("Interrupted"),
                                                 G("MayBeWithoutNdas"), G("Separator")}))
          << QuotedLines(added);
      EXPECT_EQ(w.form.Outcome(), TForm1::TOutcome::Interrupted);
      EXPECT_FALSE(w.view.Busy);
      EXPECT_TRUE(testpump::NothingHappensFor([&] { return peer.Accepted() > 3; },
                                              std::chrono::milliseconds(2 * kFirstWordMs)));
      EXPECT_EQ(peer.ReceivedWhileSilent(), "");
    }
  }
}

// --- A refused password asked for in the window --------------------------------------------

namespace {

// "пароль-2" as typed, and as the CP1251 bytes the player must be sent.
const std::u16string kTyped = u"\u043F\u0430\u0440\u043E\u043B\u044C-2";
const std::string kTypedBytes = "\xEF\xE0\xF0\xEE\xEB\xFC-2";

// The two ways a player refuses: a login prompt again, and a hang-up; each with what the log
// shows of it today, the settings file's hint included.
struct TRefusal {
  const char* why;
  std::vector<P::TStep> script;
  std::vector<std::string> log;
};
std::vector<TRefusal> Refusals() {
  const std::string refused = RefusedLine(kSettingsFile);
  return {
      {"a login prompt after the password",
       {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(), P::Write("\r\nLogin incorrect\r\nlogin: ")},
       {"login:root", "Password:", "Login incorrect\r\nlogin:", refused, sessionends::kInterrupted, sessionends::kSeparator}},
      {"a hang-up on the password",
       {P::Write("login: "), P::AwaitLine(), P::Write("Password: "), P::AwaitLine(), P::Close()},
       {"login:root", "Password:", refused, sessionends::kInterrupted, sessionends::kSeparator}},
  };
}

// A whole session whose player echoes the password it is sent: the log must mask it.
std::vector<P::TStep> EchoingDialogue(const std::string& password) {
  std::vector<P::TStep> steps = FullDialogue("");
  steps.at(4) = P::Write(password + "\r\n" + kShell);
  return steps;
}
std::vector<std::string> EchoingLog() {
  std::vector<std::string> chunks = FullChunks("");
  chunks.at(2) = "*****\r\n" + kShell;
  return dialogue::FullSessionLog(chunks);
}

class PasswordAsk : public SessionTest {
 protected:
  void SetUp() override {
    view.Asks = true;
    SessionTest::SetUp();
  }
  // Presses the start button and pumps until the window asks for the password.
  void PressUntilAsked(const std::string& address) {
    view.Address = address;
    Before = view.Log.size();
    form.Click("BitBtn1");
    ASSERT_TRUE(PumpUntilAsked()) << QuotedLines(view.Log);
  }
  bool PumpUntilAsked() { return testpump::PumpUntil([&] { return bool(view.Pending) || view.StartEnabled; }, 15s) && view.Pending; }
  // What the log gained since the last press.
  std::vector<std::string> Since() const {
    return {view.Log.begin() + static_cast<std::ptrdiff_t>(Before), view.Log.end()};
  }
  static std::string Question(const std::string& address) { return G("PasswordAskStart") + address + G("PasswordAskEnd"); }
  void ExpectNeverShown(const std::string& password) {
    for (const std::string& line : view.Log) EXPECT_EQ(line.find(password), std::string::npos) << Quoted(line);
    for (const std::string& request : view.Requests) EXPECT_EQ(request.find(password), std::string::npos) << Quoted(request);
  }
  std::size_t Before = 0;
};

}  // namespace

// Either refusal asks, once the session has ended as today; the window stays off for presses
// meanwhile; «Войти» runs a new session at once with the typed password, masked in the log as
// the setting's.
TEST_F(PasswordAsk, ARefusalAsksAndTheRightPasswordRestarts) {
  int n = 1;
  std::string sent = kSecret;  // the typed one, once typed
  for (const TRefusal& r : Refusals()) {
    SCOPED_TRACE(r.why);
    const std::string address = "127.0.7." + std::to_string(n++);
    auto refusing = std::make_unique<P>(address, 23, r.script);
    ASSERT_NO_FATAL_FAILURE(PressUntilAsked(address));
    EXPECT_EQ(Since(), r.log) << QuotedLines(Since());
    ASSERT_FALSE(view.Questions.empty());
    EXPECT_EQ(view.Questions.back(), Question(address));
    EXPECT_FALSE(view.StartEnabled);
    EXPECT_FALSE(view.Busy);
    EXPECT_FALSE(form.Telnet1.IsConnected());
    ASSERT_TRUE(refusing->WaitClientClosed(5s));
    EXPECT_EQ(refusing->Lines(), (std::vector<std::string>{"root", sent}));
    refusing.reset();
    sent = kTypedBytes;

    // A press while the dialog is open is none.
    const std::size_t requests = view.Requests.size();
    form.Click("BitBtn1");
    EXPECT_EQ(view.Requests.size(), requests);
    EXPECT_FALSE(form.Telnet1.IsConnected());

    P player(address, 23, EchoingDialogue(kTypedBytes));
    const std::size_t logged = view.Log.size();
    ASSERT_TRUE(view.Answer(kTyped));
    ASSERT_TRUE(PumpUntilIdle(view, 15s));
    std::vector<std::string> want = {G("PasswordRetry")};
    for (const std::string& line : EchoingLog()) want.push_back(line);
    const std::vector<std::string> got(view.Log.begin() + static_cast<std::ptrdiff_t>(logged), view.Log.end());
    EXPECT_EQ(got, want) << QuotedLines(got);
    EXPECT_EQ(player.Lines(), dialogue::ClientLines(kTypedBytes));
    EXPECT_EQ(view.Questions.size(), std::size_t(n - 1));
    EXPECT_EQ(form.Outcome(), TForm1::TOutcome::Restarted);
  }
  ExpectNeverShown(kTypedBytes);
  ExpectPasswordNeverShown();
}

// A wrong password is refused again and asked for again; «Отмена» then leaves the window idle
// with the refusal's lines, as a window that never asks ends.
TEST_F(PasswordAsk, AWrongPasswordAsksAgainAndACancelEndsAsToday) {
  const TRefusal refusal = Refusals().front();
  {
    P refusing("127.0.7.11", 23, refusal.script);
    ASSERT_NO_FATAL_FAILURE(PressUntilAsked("127.0.7.11"));
    ASSERT_TRUE(refusing.WaitClientClosed(5s));
  }
  P refusingAgain("127.0.7.11", 23, refusal.script);
  const std::size_t logged = view.Log.size();
  ASSERT_TRUE(view.Answer(kTyped));
  ASSERT_TRUE(PumpUntilAsked());
  ASSERT_EQ(view.Questions.size(), 2u);
  EXPECT_EQ(view.Questions[1], Question("127.0.7.11"));
  ASSERT_TRUE(refusingAgain.WaitClientClosed(5s));
  EXPECT_EQ(refusingAgain.Lines(), (std::vector<std::string>{"root", kTypedBytes}));
  std::vector<std::string> want = {G("PasswordRetry")};
  // The refused password is the typed one now, and the echo of a player would be masked by it.
  for (const std::string& line : refusal.log) want.push_back(line);
  const std::vector<std::string> got(view.Log.begin() + static_cast<std::ptrdiff_t>(logged), view.Log.end());
  EXPECT_EQ(got, want) << QuotedLines(got);

  ASSERT_TRUE(view.Answer(std::nullopt));
  EXPECT_EQ(view.Log.size(), logged + want.size()) << "the cancel wrote a line";
  EXPECT_TRUE(view.StartEnabled);
  EXPECT_FALSE(view.Busy);
  EXPECT_FALSE(form.Telnet1.IsConnected());
  ExpectNeverShown(kTypedBytes);
}

// The typed password stays for this run's next presses; a cancel keeps the one before.
TEST_F(PasswordAsk, TheTypedPasswordIsUsedForTheNextPresses) {
  {
    P refusing("127.0.7.21", 23, Refusals().back().script);
    ASSERT_NO_FATAL_FAILURE(PressUntilAsked("127.0.7.21"));
    ASSERT_TRUE(refusing.WaitClientClosed(5s));
  }
  {
    P player("127.0.7.21", 23, FullDialogue(""));
    ASSERT_TRUE(view.Answer(kTyped));
    ASSERT_TRUE(PumpUntilIdle(view, 15s));
    EXPECT_EQ(player.Lines(), dialogue::ClientLines(kTypedBytes));
  }
  P player("127.0.7.21", 23, FullDialogue(""));
  Run("127.0.7.21");
  EXPECT_EQ(Entries, dialogue::FullSessionLog(FullChunks(""))) << QuotedLines(Entries);
  EXPECT_EQ(player.Lines(), dialogue::ClientLines(kTypedBytes));
  EXPECT_EQ(view.Questions.size(), 1u);
  ExpectNeverShown(kTypedBytes);
}

// A typed password the player cannot be sent as it stands is said, and asked for again, with no
// connect: a character CP1251 lacks, a control character, a lone surrogate.
TEST_F(PasswordAsk, AnUnsendablePasswordIsSaidAndAskedAgain) {
  {
    P refusing("127.0.7.31", 23, Refusals().back().script);
    ASSERT_NO_FATAL_FAILURE(PressUntilAsked("127.0.7.31"));
    ASSERT_TRUE(refusing.WaitClientClosed(5s));
  }
  const std::u16string unsendable[] = {u"\u043F\u4E00", u"pw\tx", std::u16string(u"pw") + char16_t(0xD800)};
  std::size_t asked = 1;
  for (const std::u16string& typed : unsendable) {
    const std::size_t logged = view.Log.size();
    ASSERT_TRUE(view.Answer(typed));
    EXPECT_FALSE(form.Telnet1.IsConnected());
    ASSERT_TRUE(PumpUntilAsked());
    EXPECT_EQ(view.Questions.size(), ++asked);
    const std::vector<std::string> got(view.Log.begin() + static_cast<std::ptrdiff_t>(logged), view.Log.end());
    EXPECT_EQ(got, std::vector<std::string>{G("PasswordTypedUnusable")}) << QuotedLines(got);
    EXPECT_FALSE(view.StartEnabled);
  }
  ASSERT_TRUE(view.Answer(std::nullopt));
  EXPECT_TRUE(view.StartEnabled);
}

// The window's close while the dialog is open: the answer that comes with the dialog's end
// starts nothing and writes nothing. A window that never asks (the console program) ends at the
// refusal as before.
TEST_F(PasswordAsk, TheCloseWhileAskingStartsNoSession) {
  {
    P refusing("127.0.7.41", 23, Refusals().front().script);
    ASSERT_NO_FATAL_FAILURE(PressUntilAsked("127.0.7.41"));
    ASSERT_TRUE(refusing.WaitClientClosed(5s));
  }
  P player("127.0.7.41", 23, FullDialogue(""));
  form.Closing();
  const std::size_t logged = view.Log.size(), requests = view.Requests.size();
  ASSERT_TRUE(view.Answer(kTyped));
  EXPECT_FALSE(form.Telnet1.IsConnected());
  EXPECT_EQ(view.Log.size(), logged);
  EXPECT_EQ(view.Requests.size(), requests);
  EXPECT_EQ(player.Accepted(), 0);
}

TEST_F(SessionTest, AWindowThatNeverAsksEndsAtTheRefusal) {
  P refusing("127.0.7.51", 23, Refusals().front().script);
  Run("127.0.7.51");
  EXPECT_EQ(Entries, Refusals().front().log) << QuotedLines(Entries);
  EXPECT_TRUE(view.Questions.empty());
}

// However the refused dialogue is cut, the window asks once, after the end step's lines.
TEST_F(CutDialogue, ARefusalAsksOnceHoweverItIsCut) {
  view.Asks = true;
  const std::string refused = RefusedLine(kSettingsFile);
  const std::vector<std::string> turns = {"login: ", "Password: ", "\r\nLogin incorrect\r\nlogin: "};
  const std::vector<std::string> log = {"login:root", "Password:", "Login incorrect\r\nlogin:", refused,
                                        sessionends::kInterrupted, sessionends::kSeparator};
  std::size_t size = 0;
  for (const std::string& turn : turns) size += turn.size();
  for (const std::vector<std::size_t>& cuts : Cuts(size)) {
    const std::size_t asked = view.Questions.size();
    const TRun run = Feed(turns, cuts, 2);
    EXPECT_EQ(run.Log, log) << QuotedLines(run.Log);
    ASSERT_TRUE(testpump::PumpUntil([&] { return bool(view.Pending); }, 10s));
    EXPECT_EQ(view.Questions.size(), asked + 1);
    ASSERT_TRUE(view.Answer(std::nullopt));
    EXPECT_TRUE(view.StartEnabled);
    if (HasFailure()) return;
  }
}
