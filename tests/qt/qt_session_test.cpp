// The restart session through the real Qt window: the start button pressed with the mouse,
// against the player emulator on 127.0.0.6x:23, the event loop pumped (bounded) until the
// session ends. GUI thread; the emulator serves on a thread of its own. Loopback only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/unit1.h"
#include "frontend/qt/qt_form.h"
#include "platform/ui/log_text.h"
#include "tests/qt/qt_test_util.h"
#include "tests/support/dialogue.h"
#include "tests/support/test_resolver.h"
#include "tests/support/session_ends.h"
#include "tools/player-emulator/player_emulator.h"

using qttest::Blocks;
using qttest::Decoded;
using qttest::Escaped;
using namespace std::string_literals;

namespace {

constexpr int kSessionLimitMs = 15000;  // a whole session against an emulator that answers at once
const char kPassword[] = "pw-qt-6x";

// What one log entry shows, line by line.
QStringList Shown(std::string_view entry) {
  QStringList out;
  for (const std::u16string& line : logview::DisplayLines(entry)) out << QString::fromStdU16String(line);
  return out;
}

class QtSession : public ::testing::Test {
 protected:
  void SetUp() override { Open({.Password = kPassword, .Resolver = &Resolver}); }

  void Open(TForm1Settings settings) {
    Window = std::make_unique<TQtForm1Window>(std::move(settings));
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get(), 5000));
    Banner = Log();
  }
  void TearDown() override { Window.reset(); }

  QStringList Log() { return Blocks(*Window->findChild<QPlainTextEdit*>("Memo1")); }
  QPushButton* Start() { return Window->findChild<QPushButton*>("BitBtn1"); }

  // Points the address field at the player and presses the start button as a user would.
  void PressStart(const char* address) {
    Window->findChild<QLineEdit*>("Edit1")->setText(address);
    QTest::mouseClick(Start(), Qt::LeftButton);
  }
  bool WaitIdle(int limitMs) { return QTest::qWaitFor([&] { return Start()->isEnabled(); }, limitMs); }
  // The busy cursor is the application's override, over every widget.
  bool Busy() {
    return !Start()->isEnabled() && QApplication::overrideCursor() &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  }
  bool Idle() { return Start()->isEnabled() && !QApplication::overrideCursor(); }

  TResolverCalls Resolver = testresolver::Calls();
  std::unique_ptr<TQtForm1Window> Window;
  QStringList Banner;
};

TEST_F(QtSession, FullSessionShowsEveryStepAndEndsIdle) {
  emu::TPlayerEmulator player({.Address = "127.0.0.61", .Port = 23, .Password = kPassword});
  player.Start();

  PressStart("127.0.0.61");
  EXPECT_TRUE(Busy());
  ASSERT_TRUE(WaitIdle(kSessionLimitMs)) << "log so far: " << Escaped(Log());
  EXPECT_TRUE(Idle());

  // Each write of the player is one chunk, answered with one entry: the trimmed chunk and the
  // line sent, the password step without the password.
  QStringList expected = Banner;
  for (const std::string& entry : dialogue::FullSessionLog(emu::SessionTexts())) expected << Shown(entry);
  const QStringList log = Log();
  EXPECT_EQ(log, expected) << "shown    " << Escaped(log) << "\nexpected " << Escaped(expected);
  EXPECT_FALSE(log.join('\n').contains(kPassword));

  // What the player got: the negotiation replies, then the lines, nothing else.
  ASSERT_TRUE(player.WaitForSessions(1, std::chrono::milliseconds(5000)));
  EXPECT_EQ(Escaped(player.Received()), Escaped(dialogue::kNegotiationReplies + dialogue::ClientWire(kPassword)));
}

TEST_F(QtSession, RefusedConnectWritesTheOneFailureLine) {
  // Nothing listens on 127.0.0.69:23, so the connect is refused at once.
  PressStart("127.0.0.69");
  ASSERT_TRUE(WaitIdle(5000));
  EXPECT_TRUE(Idle());
  const QStringList log = Log();
  const QStringList expected = Banner + QStringList{QString::fromUtf8("Соединение с плеером не установлено, проверте IP адрес плеера."),
                                                    Decoded(texts::kConnectRefused)};
  EXPECT_EQ(log, expected) << Escaped(log);
}

// Every way a session can end other than a plain restart: each ends by itself with its own line
// before the separator, idle (the table in tests/support/session_ends.h).
using sessionends::TEndCase;
class QtSessionEnd : public QtSession, public testing::WithParamInterface<std::size_t> {};

TEST_P(QtSessionEnd, EndsByItselfWithItsLineAndIdle) {
  const TEndCase& c = sessionends::Cases()[GetParam()];
  Open({.Password = kPassword, .SettingsFile = sessionends::kSettingsFile, .Resolver = &Resolver,
        .SilenceLimitMs = sessionends::kSilenceLimitMs, .SessionLimitMs = c.SessionLimitMs});
  const std::string address = "127.0.1." + std::to_string(10 + GetParam());
  emu::TPlayerEmulator player({.Address = address, .Port = 23, .Fault = c.Fault, .Password = kPassword});
  player.Start();
  PressStart(address.c_str());
  EXPECT_TRUE(Busy());
  // A row may run up to the session's own limit before it ends.
  ASSERT_TRUE(WaitIdle(kSessionLimitMs + c.SessionLimitMs)) << "log so far: " << Escaped(Log());
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(QApplication::overrideCursor() == nullptr) << "the busy cursor was left behind";

  QStringList tail;
  for (const std::string& entry : c.Tail) tail << Shown(entry);
  const QStringList log = Log();
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.mid(log.size() - tail.size()), tail) << Escaped(log);
  EXPECT_FALSE(log.join('\n').contains(kPassword));
  EXPECT_TRUE(player.WaitForSessions(1, std::chrono::milliseconds(5000))) << "the connection was left open";
  EXPECT_EQ(player.Lines(), c.Lines(kPassword)) << Escaped(player.Received());
}

INSTANTIATE_TEST_SUITE_P(Faults, QtSessionEnd, testing::Range<std::size_t>(0, sessionends::Cases().size()),
                         [](const auto& info) { return std::string(sessionends::Cases()[info.param].Name); });

TEST_F(QtSession, ClosingWhileWaitingForAPromptDisconnectsAndCloses) {
  emu::TPlayerEmulator player({.Address = "127.0.0.62", .Port = 23, .Fault = emu::TFault::Silence});
  player.Start();

  PressStart("127.0.0.62");
  EXPECT_TRUE(Busy());
  // Let the reader settle into its wait for the prompt that never comes.
  QTest::qWait(200);
  EXPECT_TRUE(Busy());

  Window->close();
  EXPECT_FALSE(Window->isVisible());
  EXPECT_TRUE(player.WaitForClientClose(std::chrono::milliseconds(5000)));
  const QStringList log = Log();
  const QStringList expected = Banner + QStringList{Decoded(texts::kInterrupted), Decoded(texts::kSeparator)};
  EXPECT_EQ(log, expected) << Escaped(log);
  EXPECT_TRUE(Idle());
}

TEST_F(QtSession, AResetMidScriptEndsHonestlyAndIdle) {
  emu::TPlayerEmulator player({.Address = "127.0.0.64", .Port = 23, .Fault = emu::TFault::ResetMidScript, .Password = kPassword});
  player.Start();
  PressStart("127.0.0.64");
  ASSERT_TRUE(WaitIdle(kSessionLimitMs)) << Escaped(Log());
  EXPECT_TRUE(Idle());
  const QStringList log = Log();
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log.mid(log.size() - 2), (QStringList{Decoded(texts::kInterrupted), Decoded(texts::kSeparator)}))
      << Escaped(log);
  EXPECT_FALSE(log.contains(Decoded(texts::kRestarted)));
}

TEST_F(QtSession, ASecondRunStartsAfresh) {
  emu::TPlayerEmulator player({.Address = "127.0.0.63", .Port = 23, .Password = kPassword, .Sessions = 2});
  player.Start();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    PressStart("127.0.0.63");
    ASSERT_TRUE(WaitIdle(kSessionLimitMs)) << Escaped(Log());
    ASSERT_TRUE(player.WaitForSessions(run + 1, std::chrono::milliseconds(5000)));
  }
  const std::vector<std::string> once = dialogue::ClientLines(kPassword);
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(player.Lines(), twice);
  EXPECT_EQ(Log().count(Decoded(texts::kRestarted)), 2);
}

}  // namespace
