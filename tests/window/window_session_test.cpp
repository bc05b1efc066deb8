// The restart session through a real window, built once for each front end with that window's
// driver (tests/window/session_window.h): the start button pressed as a user would, against the
// player emulator on the front end's own loopback addresses, port 23; the log view's whole
// content, what the player received, the busy state and its end, a refused connect, a close in
// the middle (against a listener that accepts and says nothing). Needs root and a network
// namespace with only loopback. Main thread; the emulator serves on a thread of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "platform/encoding/cp1251.h"
#include "platform/ui/log_text.h"
#include "telnet/player_search.h"
#include "tests/support/loopback_server.h"
#include "tests/support/dialogue.h"
#include "tests/support/session_ends.h"
#include "tests/support/test_resolver.h"
#include "tests/support/user_texts.h"
#include "tests/window/session_window.h"
#include "tools/escape/escaped.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

using TLines = std::vector<std::u16string>;
using TCursor = TSessionWindow::TCursor;

constexpr std::chrono::milliseconds kWaitLimit{15000};  // a whole session; generous for Wine on a loaded machine
const std::string kPassword = "pw-window";

// What log entries show, line by line.
void AddShown(TLines& lines, std::string_view entry) {
  for (std::u16string& line : logview::DisplayLines(entry)) lines.push_back(std::move(line));
}
TLines Shown(std::initializer_list<std::string_view> entries) {
  TLines lines;
  for (std::string_view entry : entries) AddShown(lines, entry);
  return lines;
}

std::string Escaped(const TLines& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + escape::Quoted(std::u16string_view(lines[i]));
  return out + "]";
}

bool ShowsPassword(const TLines& log) {
  const std::u16string password = cp1251::Decode(kPassword);
  return std::any_of(log.begin(), log.end(), [&](const std::u16string& line) { return line.find(password) != line.npos; });
}

class WindowSession : public testing::Test {
 protected:
  void SetUp() override { Window = MakeSessionWindow(); }
  void TearDown() override { Window.reset(); }

  void Open() { Open({.Password = kPassword, .Resolver = &Resolver}); }
  void Open(TForm1Settings settings) {
    Window->Open(std::move(settings));
    Banner = Window->Log();
  }

  bool WaitIdle(std::chrono::milliseconds limit = kWaitLimit) {
    return Window->WaitUntil([&] { return Window->StartEnabled(); }, limit);
  }

  // The start button disabled and the busy cursor while a session runs; the reverse after it.
  bool Busy() { return !Window->StartEnabled() && Window->Cursor() == TCursor::Busy; }
  bool Idle() { return Window->StartEnabled() && Window->Cursor() == TCursor::Default; }

  TResolverCalls Resolver = testresolver::Calls();
  std::unique_ptr<TSessionWindow> Window;
  TLines Banner;
};

TEST_F(WindowSession, TheBannerComesFromTheTestsResolver) {
  Open();
  std::string address = usertexts::Cp1251("BannerAddressPrefix");
  address += testresolver::kAddress;
  const std::string title = usertexts::Cp1251("BannerTitle"), author = usertexts::Cp1251("BannerAuthor"),
                    needs = usertexts::Cp1251("BannerNeeds"), step1 = usertexts::Cp1251("BannerStep1"),
                    step2 = usertexts::Cp1251("BannerStep2"), step3 = usertexts::Cp1251("BannerStep3"),
                    separator = usertexts::Cp1251("Separator");
  EXPECT_EQ(Banner, Shown({title, author, address, needs, step1, step2, step3, separator}))
      << Escaped(Banner);
}

struct TPlayerCase {
  const char* Name;
  int Host;
  emu::TFault Fault;
  bool Cp1251;  // the player's texts are CP1251 Cyrillic with 0xFF bytes
};

class WindowFullSession : public WindowSession, public testing::WithParamInterface<TPlayerCase> {};

// Two runs in a row, the second afresh: each logs in as root, answers the password prompt
// without showing it, sends the eight commands at the shell prompts, and ends with the
// completion text; each write of the player is one chunk, answered with one entry.
TEST_P(WindowFullSession, CompletesTwiceWithTheWholeLogAndWire) {
  const std::string address = Window->Address(GetParam().Host);
  emu::TPlayerEmulator player(
      {.Address = address, .Port = 23, .Fault = GetParam().Fault, .Password = kPassword, .Sessions = 2});
  player.Start();
  Open();

  TLines session;
  for (const std::string& entry : dialogue::FullSessionLog(emu::SessionTexts(GetParam().Cp1251))) AddShown(session, entry);
  TLines want = Banner;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Window->PressStart(address);
    EXPECT_TRUE(Busy()) << "start button disabled and the busy cursor while the session runs";
    ASSERT_TRUE(WaitIdle()) << "the session did not end; log so far: " << Escaped(Window->Log());
    // The player has seen the connection end too. Anything late of a run would show before the
    // next run's lines: the next press lets the last reader go, its deliveries run first.
    ASSERT_TRUE(player.WaitForSessions(run, kWaitLimit)) << "the connection was left open";
    want.insert(want.end(), session.begin(), session.end());
    EXPECT_EQ(Window->Log(), want) << "shown    " << Escaped(Window->Log()) << "\nexpected " << Escaped(want);
    EXPECT_TRUE(Idle()) << "start button enabled and the default cursor again";
  }
  EXPECT_FALSE(ShowsPassword(Window->Log())) << "the password is never shown";

  // What the player got: the negotiation replies, then the lines, nothing else, twice.
  const std::string wire = dialogue::kNegotiationReplies + dialogue::ClientWire(kPassword);
  EXPECT_EQ(escape::Quoted(player.Received()), escape::Quoted(wire + wire));
  const std::vector<std::string> once = dialogue::ClientLines(kPassword);
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(player.Lines(), twice);
}

INSTANTIATE_TEST_SUITE_P(Players, WindowFullSession,
                         testing::Values(TPlayerCase{"Plain", 1, emu::TFault::None, false},
                                         TPlayerCase{"Cp1251Output", 3, emu::TFault::Cp1251Output, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Twice: whatever the first press could still add would come before the second press's lines.
TEST_F(WindowSession, RefusedConnectWritesTheOneFailureLineAndReturnsToIdle) {
  Open();
  TLines want = Banner;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Window->PressStart(Window->Address(9));  // nothing listens there, so the connect is refused at once
    ASSERT_TRUE(WaitIdle());
    AddShown(want, usertexts::Cp1251("ConnectFailed"));
    AddShown(want, usertexts::Cp1251("ConnectRefused"));
    EXPECT_EQ(Window->Log(), want) << Escaped(Window->Log());
    EXPECT_TRUE(Idle());
  }
}

// A found prompt's control bytes reach the window as the codes of the log's rule, read by the
// search's own functions from a host's text (the search itself is the test's and dials
// nothing): 0x98, which CP1251 has no letter for, shows as \x98 and never as a character.
TEST_F(WindowSession, AFoundPromptShowsItsControlBytesAsCodes) {
  TForm1Settings settings{.Password = kPassword, .Resolver = &Resolver, .ConnectLimitMs = 200};
  settings.SearchInterfaces = [] {
    return std::vector<TIPv4Interface>{testresolver::kLoopback, {0xC0000205u, 0xFFFFFF00u, true, false}};
  };
  settings.SearchRun = [](const std::vector<TIPv4Network>&, std::uint16_t, TSearchLimits, net::TProber&, const TSearchEvents&) {
    const std::optional<std::string> line = PromptLine("\r\nA\x98" "B\x1B[0m login: ");
    return std::vector<TSearchHit>{{0xC000024Du, ShownPrompt(line.value_or("no prompt"))}};
  };
  Open(std::move(settings));
  Window->PressStart("256.1.1.1");  // refused before any connect: the search starts
  ASSERT_TRUE(Window->WaitUntil([&] {
    const TLines log = Window->Log();
    return Window->StartEnabled() && log.size() > Banner.size() + 2;
  }, kWaitLimit)) << Escaped(Window->Log());
  const TLines log = Window->Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::u16string& l) {
    return l.find(u"192.0.2.77") != l.npos && l.find(u"A\\x98B\\x1B[0m login:") != l.npos;
  })) << Escaped(log);
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::u16string& l) {
    return l.find(u'\u0098') != l.npos || l.find(u'\x1B') != l.npos;
  })) << Escaped(log);
  EXPECT_TRUE(Idle());
}

// Every way a session can end other than a plain restart: each ends by itself with its own line
// before the separator, idle (the table in tests/support/session_ends.h).
using sessionends::TEndCase;
class WindowSessionEnd : public WindowSession, public testing::WithParamInterface<std::size_t> {};

TEST_P(WindowSessionEnd, EndsByItselfWithItsLineAndIdle) {
  const TEndCase& c = sessionends::Cases()[GetParam()];
  const std::string address = Window->EndAddress(GetParam());
  emu::TPlayerEmulator player(
      {.Address = address, .Port = 23, .Fault = c.Fault, .Tool = c.Tool, .Password = kPassword, .Sessions = c.Sessions});
  player.Start();
  Open({.Password = kPassword, .SettingsFile = sessionends::kSettingsFile, .Resolver = &Resolver,
        .SilenceLimitMs = sessionends::kSilenceLimitMs, .SessionLimitMs = c.SessionLimitMs});
  // A refused password is asked for; the user cancels, and the session ends as it always has.
  Window->AnswerPasswordDialogs({{TSessionWindow::TDialogAnswer::Escape, u"typed"}});
  Window->PressStart(address);
  EXPECT_TRUE(Busy());
  // A row may run up to the session's own limit before it ends.
  ASSERT_TRUE(WaitIdle(kWaitLimit + std::chrono::milliseconds(c.SessionLimitMs)))
      << "the session did not end; log so far: " << Escaped(Window->Log());
  // The player's record of the connection's end: what the window shows now is its last word.
  ASSERT_TRUE(player.WaitForSessions(c.Sessions, kWaitLimit)) << "the connection was left open";
  EXPECT_TRUE(Idle()) << "the busy state was left behind";

  TLines tail;
  for (const std::string& entry : c.Tail) AddShown(tail, entry);
  const TLines log = Window->Log();
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(TLines(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail) << Escaped(log);
  EXPECT_FALSE(ShowsPassword(log));
  EXPECT_EQ(player.Lines(), c.Lines(kPassword)) << escape::Quoted(player.Received());
  const bool refused = std::any_of(c.Tail.begin(), c.Tail.end(), [](const std::string& entry) {
    return entry.starts_with(usertexts::Cp1251("PasswordRefusedStart"));
  });
  EXPECT_EQ(Window->PasswordDialogsAnswered(), refused ? 1u : 0u) << "asked for the password " << (refused ? "never" : "unrefused");
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowSessionEnd, testing::Range<std::size_t>(0, sessionends::Cases().size()),
                         [](const auto& info) { return std::string(sessionends::Cases()[info.param].Name); });

// The player accepts and says nothing; the window is closed while the session waits for it.
TEST_F(WindowSession, ClosingMidSessionDisconnectsAndCloses) {
  loopback::TListener player(Window->Address(2), 8, 23);
  Open();

  Window->PressStart(Window->Address(2));
  const std::unique_ptr<loopback::TPeer> connection = player.Accept(kWaitLimit);
  ASSERT_TRUE(connection) << "the window never connected";
  EXPECT_TRUE(Busy()) << "the session did not start";

  EXPECT_TRUE(Window->Close());
  bool closed = false;
  connection->ReceiveUntilClosed(kWaitLimit, closed);
  EXPECT_TRUE(closed) << "the connection was left open";
  const TLines log = Window->Log();
  TLines want = Banner;
  AddShown(want, usertexts::Cp1251("Interrupted"));
  AddShown(want, usertexts::Cp1251("Separator"));
  EXPECT_EQ(log, want) << Escaped(log);
  EXPECT_TRUE(Idle());
}

TEST_F(WindowSession, AResetMidScriptEndsHonestlyAndIdle) {
  emu::TPlayerEmulator player(
      {.Address = Window->Address(4), .Port = 23, .Fault = emu::TFault::ResetMidScript, .Password = kPassword});
  player.Start();
  Open();
  Window->PressStart(Window->Address(4));
  ASSERT_TRUE(WaitIdle()) << Escaped(Window->Log());
  EXPECT_TRUE(Idle());
  // Connected to again at once; the emulator served its one session, so that connect is refused,
  // and the last line says what the first session may have left.
  const TLines log = Window->Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(TLines(log.end() - 4, log.end()),
            Shown({usertexts::Cp1251("SessionRetry"), usertexts::Cp1251("ConnectFailed"),
                   usertexts::Cp1251("ConnectRefused"), sessionends::kMayBeWithoutNdas}))
      << Escaped(log);
  EXPECT_EQ(std::find(log.begin(), log.end(), cp1251::Decode(sessionends::kRestarted)), log.end());
}

// --- A refused password asked for in the window's dialog ---------------------------------

using TAnswer = TSessionWindow::TDialogAnswer;

// Where Part's lines stand in Log as one run, or npos.
std::size_t Find(const TLines& log, const TLines& part, std::size_t from = 0) {
  for (std::size_t at = from; at + part.size() <= log.size(); ++at)
    if (std::equal(part.begin(), part.end(), log.begin() + static_cast<std::ptrdiff_t>(at))) return at;
  return std::string::npos;
}

// The refusal's last lines as the window shows them today, the settings file's hint in them.
TLines RefusalEnd() {
  return Shown({usertexts::Cp1251("PasswordRefusedStart") + usertexts::Cp1251("SettingsFileUnknown") +
                    usertexts::Cp1251("PasswordRefusedEnd"),
                usertexts::Cp1251("Interrupted"), usertexts::Cp1251("Separator")});
}

// The player refuses the setting's password; the dialog's Enter with the right one restarts it
// at once, in a second session of its own, and the password shows nowhere.
TEST_F(WindowSession, TheDialogsRightPasswordRestartsAtOnce) {
  const std::string address = Window->Address(5);
  emu::TPlayerEmulator player({.Address = address, .Port = 23, .Password = kPassword, .Sessions = 2});
  player.Start();
  Open({.Password = "pw-old", .Resolver = &Resolver});
  Window->AnswerPasswordDialogs({{TAnswer::Enter, u"pw-window"}});
  Window->PressStart(address);
  ASSERT_TRUE(Window->WaitUntil([&] { return Window->PasswordDialogsAnswered() == 1 && Window->StartEnabled(); },
                                2 * kWaitLimit))
      << Escaped(Window->Log());
  ASSERT_TRUE(player.WaitForSessions(2, kWaitLimit));
  EXPECT_TRUE(Idle());
  const TLines log = Window->Log();
  TLines retry = RefusalEnd();
  AddShown(retry, usertexts::Cp1251("PasswordRetry"));
  EXPECT_NE(Find(log, retry, Banner.size()), std::string::npos) << Escaped(log);
  TLines session;
  for (const std::string& entry : dialogue::FullSessionLog(emu::SessionTexts(false))) AddShown(session, entry);
  ASSERT_GE(log.size(), session.size());
  EXPECT_EQ(TLines(log.end() - static_cast<std::ptrdiff_t>(session.size()), log.end()), session) << Escaped(log);
  EXPECT_FALSE(ShowsPassword(log));
  std::vector<std::string> lines = {"root", "pw-old"};
  for (const std::string& line : dialogue::ClientLines(kPassword)) lines.push_back(line);
  EXPECT_EQ(player.Lines(), lines);
}

// A wrong password is refused and asked for again; Escape then leaves the window idle with the
// refusal's lines last, as they are today.
TEST_F(WindowSession, AWrongPasswordAsksAgainAndEscapeEndsAsToday) {
  const std::string address = Window->Address(6);
  emu::TPlayerEmulator player({.Address = address, .Port = 23, .Password = kPassword, .Sessions = 2});
  player.Start();
  Open({.Password = "pw-old", .Resolver = &Resolver});
  Window->AnswerPasswordDialogs({{TAnswer::Enter, u"pw-wrong"}, {TAnswer::Escape, u"typed"}});
  Window->PressStart(address);
  ASSERT_TRUE(Window->WaitUntil([&] { return Window->PasswordDialogsAnswered() == 2 && Window->StartEnabled(); },
                                2 * kWaitLimit))
      << Escaped(Window->Log());
  ASSERT_TRUE(player.WaitForSessions(2, kWaitLimit));
  EXPECT_TRUE(Idle());
  const TLines log = Window->Log();
  const TLines end = RefusalEnd();
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(TLines(log.end() - static_cast<std::ptrdiff_t>(end.size()), log.end()), end) << Escaped(log);
  TLines retry = end;
  AddShown(retry, usertexts::Cp1251("PasswordRetry"));
  EXPECT_NE(Find(log, retry, Banner.size()), std::string::npos) << Escaped(log);
  EXPECT_EQ(player.Lines(), (std::vector<std::string>{"root", "pw-old", "root", "pw-wrong"}));
}

// The window's close while the dialog is open closes both, and no second session follows.
TEST_F(WindowSession, TheCloseWhileTheDialogIsOpenClosesBoth) {
  const std::string address = Window->Address(7);
  emu::TPlayerEmulator player({.Address = address, .Port = 23, .Password = kPassword, .Sessions = 2});
  player.Start();
  Open({.Password = "pw-old", .Resolver = &Resolver});
  Window->AnswerPasswordDialogs({{TAnswer::CloseWindow, u""}});
  Window->PressStart(address);
  ASSERT_TRUE(Window->WaitUntil([&] { return Window->PasswordDialogsAnswered() == 1; }, 2 * kWaitLimit))
      << Escaped(Window->Log());
  EXPECT_TRUE(Window->Close());
  ASSERT_TRUE(player.WaitForSessions(1, kWaitLimit));
  // The refusal's lines, then those every close writes; no new attempt.
  const TLines log = Window->Log();
  TLines end = RefusalEnd();
  AddShown(end, usertexts::Cp1251("Interrupted"));
  AddShown(end, usertexts::Cp1251("Separator"));
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(TLines(log.end() - static_cast<std::ptrdiff_t>(end.size()), log.end()), end) << Escaped(log);
  EXPECT_EQ(player.Lines(), (std::vector<std::string>{"root", "pw-old"}));
}

}  // namespace
