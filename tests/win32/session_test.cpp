// The restart session through the real Win32 window, against the player emulator on loopback
// port 23: the start button pressed as a user would, the log view's whole content, what the
// player received, the busy state and its end, a refused connect, a close in the middle.
// Needs root and a network namespace of its own (tests/win32/run-tests.sh). Main thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/unit1.h"
#include "platform/ui/log_text.h"
#include "frontend/win32/win32_form.h"
#include "tests/support/dialogue.h"
#include "tests/win32/window_driver.h"
#include "tools/escape/escaped.h"
#include "tests/support/session_ends.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

using namespace windriver;
using namespace std::string_literals;

constexpr std::string_view kPassword = "pw-7x";
constexpr std::string_view kRefusedAddress = "127.0.0.79";  // nothing listens there

void AddShown(std::vector<std::u16string>& Lines, std::string_view Entry) {
  for (std::u16string& line : logview::DisplayLines(Entry)) Lines.push_back(std::move(line));
}

class Form1Session : public testing::Test {
 protected:
  void TearDown() override {
    Form.reset();
    DrainMessages();
  }

  void Open() { Open({.Password = std::string(kPassword), .Resolver = &FixedResolver()}); }
  void Open(TForm1Settings Settings) {
    Form = std::make_unique<TWin32Form>(GetModuleHandleW(nullptr), std::move(Settings));
    Form->Show(SW_SHOWNORMAL);
    PumpFor(std::chrono::milliseconds(100));
  }

  // Types the address into Edit1 and clicks the start button.
  void Press(std::string_view Address) {
    const std::wstring address(Address.begin(), Address.end());
    SetWindowTextW(Form->Control("Edit1"), address.c_str());
    SendMessageW(Form->Control("BitBtn1"), BM_CLICK, 0, 0);
  }

  bool Idle() {
    return IsWindowEnabled(Form->Control("BitBtn1")) &&
           CursorOver(Form->Control("Panel1")) == LoadCursorW(nullptr, IDC_ARROW);
  }
  bool Busy() {
    return !IsWindowEnabled(Form->Control("BitBtn1")) &&
           CursorOver(Form->Control("Panel1")) == LoadCursorW(nullptr, IDC_WAIT);
  }

  std::unique_ptr<TWin32Form> Form;
};

struct TPlayerCase {
  const char* Name;
  std::string Address;
  emu::TFault Fault;
  bool Cp1251;  // the player's texts are CP1251 Cyrillic with 0xFF bytes
};

class Form1FullSession : public Form1Session, public testing::WithParamInterface<TPlayerCase> {};

// Two runs in a row: each logs in as root, answers the password prompt without showing it,
// sends the eight commands at the shell prompts, and ends with the completion text.
TEST_P(Form1FullSession, CompletesTwiceWithTheWholeLogAndWire) {
  emu::TPlayerEmulator player({.Address = GetParam().Address,
                               .Port = 23,
                               .Fault = GetParam().Fault,
                               .Password = std::string(kPassword),
                               .Sessions = 2});
  player.Start();
  Open();

  std::vector<std::u16string> session;
  for (const std::string& entry : dialogue::FullSessionLog(emu::SessionTexts(GetParam().Cp1251))) AddShown(session, entry);
  const std::string wire = dialogue::kNegotiationReplies + dialogue::ClientWire(std::string(kPassword));

  const HWND memo = Form->Control("Memo1");
  std::vector<std::u16string> want = BannerLines(kFixedAddress);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Press(GetParam().Address);
    EXPECT_TRUE(Busy()) << "start button disabled and the hourglass while the session runs";
    want.insert(want.end(), session.begin(), session.end());
    ASSERT_TRUE(PumpUntil([&] { return LogLines(memo).size() >= want.size(); })) << "the session did not end";
    PumpFor();  // nothing more may follow
    EXPECT_EQ(LogLines(memo), want);
    EXPECT_TRUE(Idle()) << "start button enabled and the default cursor again";
  }

  ASSERT_TRUE(player.WaitForSessions(2, kWaitLimit));
  EXPECT_EQ(escape::Quoted(player.Received()), escape::Quoted(wire + wire));
  for (const std::u16string& line : LogLines(memo))
    EXPECT_EQ(line.find(Shown(kPassword)), std::u16string::npos) << "the password is never shown";
}

INSTANTIATE_TEST_SUITE_P(Players, Form1FullSession,
                         testing::Values(TPlayerCase{"Plain", "127.0.0.71", emu::TFault::None, false},
                                         TPlayerCase{"Cp1251Output", "127.0.0.73", emu::TFault::Cp1251Output, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Form1Session, RefusedConnectWritesTheOneFailureLineAndReturnsToIdle) {
  Open();
  Press(kRefusedAddress);
  PumpFor();
  std::vector<std::u16string> want = BannerLines(kFixedAddress);
  want.push_back(Shown(texts::kConnectFailed));
  want.push_back(Shown(texts::kConnectRefused));
  EXPECT_EQ(LogLines(Form->Control("Memo1")), want);
  EXPECT_TRUE(Idle());
}

// Every way a session can end other than a plain restart: each ends by itself with its own line
// before the separator, idle (the table in tests/support/session_ends.h).
using sessionends::TEndCase;
class Form1SessionEnd : public Form1Session, public testing::WithParamInterface<std::size_t> {};

TEST_P(Form1SessionEnd, EndsByItselfWithItsLineAndIdle) {
  const TEndCase& c = sessionends::Cases()[GetParam()];
  const std::string address = "127.0.2." + std::to_string(10 + GetParam());
  emu::TPlayerEmulator player({.Address = address, .Port = 23, .Fault = c.Fault, .Password = std::string(kPassword)});
  player.Start();
  Open({.Password = std::string(kPassword), .SettingsFile = sessionends::kSettingsFile, .Resolver = &FixedResolver(),
        .SilenceLimitMs = sessionends::kSilenceLimitMs, .SessionLimitMs = c.SessionLimitMs});
  Press(address);
  EXPECT_TRUE(Busy());
  const HWND memo = Form->Control("Memo1");
  // A row may run up to the session's own limit before it ends.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(Form->Control("BitBtn1")) != FALSE; },
                        kWaitLimit + std::chrono::milliseconds(c.SessionLimitMs)))
      << "the session did not end";
  PumpFor();  // nothing more may follow
  EXPECT_TRUE(Idle());

  std::vector<std::u16string> tail;
  for (const std::string& entry : c.Tail) AddShown(tail, entry);
  const std::vector<std::u16string> log = LogLines(memo);
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(std::vector<std::u16string>(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail);
  for (const std::u16string& line : log) EXPECT_EQ(line.find(Shown(kPassword)), std::u16string::npos);
  EXPECT_TRUE(player.WaitForSessions(1, kWaitLimit)) << "the connection was left open";
  EXPECT_EQ(player.Lines(), c.Lines(std::string(kPassword))) << escape::Quoted(player.Received());
}

INSTANTIATE_TEST_SUITE_P(Faults, Form1SessionEnd, testing::Range<std::size_t>(0, sessionends::Cases().size()),
                         [](const auto& info) { return std::string(sessionends::Cases()[info.param].Name); });

// The player says nothing; the window is closed while the session waits for it.
TEST_F(Form1Session, ClosingMidSessionDisconnectsAndEndsTheLoop) {
  emu::TPlayerEmulator player({.Address = "127.0.0.72", .Port = 23, .Fault = emu::TFault::Silence});
  player.Start();
  Open();
  TCloseWatch watch(*Form);
  const HWND window = Form->Handle();

  Press("127.0.0.72");
  ASSERT_TRUE(Busy()) << "the session did not start";
  PumpFor();
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(RunLoopBounded(window), 0);
  EXPECT_TRUE(player.WaitForClientClose(kWaitLimit)) << "the connection was left open";
  EXPECT_FALSE(IsWindow(window));

  std::vector<std::u16string> want = BannerLines(kFixedAddress);
  want.push_back(Shown(texts::kInterrupted));
  want.push_back(Shown(texts::kSeparator));
  EXPECT_EQ(watch.LogAtDestroy, want);
}

}  // namespace
