// The restart session through the real Qt window against a telnetd nobody here wrote: BusyBox
// telnetd on loopback, started by tests/peers/with-busybox.sh (NDAS_BUSYBOX_ADDRESS). GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "app/unit1.h"
#include "frontend/qt/qt_form.h"
#include "tests/qt/qt_test_util.h"
#include "tests/support/dialogue.h"
#include "tests/support/test_resolver.h"
#include "tests/support/user_texts.h"

namespace {

using qttest::Blocks;
using qttest::Decoded;
using qttest::Escaped;

constexpr std::chrono::milliseconds kSessionLimit{20000};

// One press of the start button against the peer, pumped until the session has ended by itself;
// the log view's lines. Busy while it runs, idle after, and never the password.
// A refused password's dialog gets Typed and Enter, or Escape without it.
QStringList RunSession(const std::string& password, const std::string& settingsFile,
                       std::optional<QString> typed = std::nullopt) {
  const char* address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  if (!address) {
    ADD_FAILURE() << "run under tests/peers/with-busybox.sh";
    return {};
  }
  const TResolverCalls resolver = testresolver::Calls();
  TQtForm1Window window(TForm1Settings{.Password = password, .SettingsFile = settingsFile, .Resolver = &resolver});
  window.show();
  EXPECT_TRUE(qttest::WaitExposed(window));
  auto* start = window.findChild<QPushButton*>("BitBtn1");
  auto* memo = window.findChild<QPlainTextEdit*>("Memo1");

  window.findChild<QLineEdit*>("Edit1")->setText(address);
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QDialog* dialog = window.PasswordDialog();
    QWidget* field = QApplication::focusWidget();
    if (!dialog || !dialog->isVisible() || !field || field->window() != dialog) return;
    answerer.stop();
    if (typed) {
      for (const QChar c : *typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
      }
    }
    QTest::keyClick(field, typed ? Qt::Key_Return : Qt::Key_Escape);
  });
  answerer.start(20);
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
  EXPECT_TRUE(qttest::PumpUntil([&] { return start->isEnabled(); }, kSessionLimit)) << Escaped(Blocks(*memo));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const QStringList log = Blocks(*memo);
  EXPECT_FALSE(log.join('\n').contains(Decoded(password)));
  return log;
}

TEST(QtBusyBox, FullSessionAgainstARealTelnetd) {
  const char* password = std::getenv("PLAYER_PASSWORD");
  ASSERT_NE(password, nullptr);
  const QStringList log = RunSession(password, "");

  // The completion text is written only when all eight commands went out and lsmod listed the
  // three modules.
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log.mid(log.size() - 2), (QStringList{Decoded(usertexts::Cp1251("Restarted")), Decoded(usertexts::Cp1251("Separator"))}))
      << Escaped(log);
  const QString all = log.join('\n');
  const std::string shell = dialogue::Trimmed(dialogue::kShellPrompt);
  for (const std::string& entry : {"login:" + dialogue::kUserName, shell + dialogue::kScript.front(), shell + dialogue::kScript.back()})
    EXPECT_TRUE(all.contains(QString::fromStdString(entry))) << entry << " in " << Escaped(log);
}

// The real login asks again after a wrong password; the session says so and hangs up by itself
// instead of waiting for the login's own time limit. The window's question is cancelled.
TEST(QtBusyBox, ARefusedPasswordEndsTheSessionWithTheRefusalLine) {
  const std::string file = "/home/u/.config/ndas-restart/settings.ini";
  const QStringList log = RunSession("not-the-password", file);
  const QStringList tail = {
      Decoded(usertexts::Cp1251("PasswordRefusedStart") + file + usertexts::Cp1251("PasswordRefusedEnd")),
      Decoded(usertexts::Cp1251("Interrupted")), Decoded(usertexts::Cp1251("Separator"))};
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log.mid(log.size() - 3), tail) << Escaped(log);
}

// The right password typed into the window's question restarts at once, in a new session.
TEST(QtBusyBox, TheRightPasswordInTheDialogRestarts) {
  const char* password = std::getenv("PLAYER_PASSWORD");
  ASSERT_NE(password, nullptr);
  const QStringList log = RunSession("not-the-password", "", Decoded(password));
  const qsizetype retry = log.indexOf(Decoded(usertexts::Cp1251("PasswordRetry")));
  EXPECT_GT(retry, 0) << Escaped(log);
  EXPECT_FALSE(log.join('\n').contains(Decoded(password)));
  EXPECT_EQ(log.mid(log.size() - 2), (QStringList{Decoded(usertexts::Cp1251("Restarted")), Decoded(usertexts::Cp1251("Separator"))}))
      << Escaped(log);
}

}  // namespace
