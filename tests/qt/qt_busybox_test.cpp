// The restart session through the real Qt window against a telnetd nobody here wrote: BusyBox
// telnetd on loopback, started by tests/peers/with-busybox.sh (NDAS_BUSYBOX_ADDRESS). GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "app/texts.h"
#include "app/unit1.h"
#include "frontend/qt/qt_form.h"
#include "tests/qt/qt_test_util.h"
#include "tests/support/dialogue.h"
#include "tests/support/test_resolver.h"

namespace {

using qttest::Blocks;
using qttest::Decoded;
using qttest::Escaped;

constexpr int kSessionLimitMs = 20000;

TEST(QtBusyBox, FullSessionAgainstARealTelnetd) {
  const char* address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  ASSERT_NE(address, nullptr) << "run under tests/peers/with-busybox.sh";
  const char* password = std::getenv("PLAYER_PASSWORD");
  ASSERT_NE(password, nullptr);

  const TResolverCalls resolver = testresolver::Calls();
  TQtForm1Window window(TForm1Settings{.Password = password, .Resolver = &resolver});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
  auto* start = window.findChild<QPushButton*>("BitBtn1");
  auto* memo = window.findChild<QPlainTextEdit*>("Memo1");

  window.findChild<QLineEdit*>("Edit1")->setText(address);
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_FALSE(start->isEnabled());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, kSessionLimitMs)) << Escaped(Blocks(*memo));

  // The completion text is written only when all eight commands went out.
  const QStringList log = Blocks(*memo);
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log.mid(log.size() - 2), (QStringList{Decoded(texts::kRestarted), Decoded(texts::kSeparator)}))
      << Escaped(log);
  const QString all = log.join('\n');
  const std::string shell = dialogue::Trimmed(dialogue::kShellPrompt);
  for (const std::string& entry : {"login:" + dialogue::kUserName, shell + dialogue::kScript.front(), shell + dialogue::kScript.back()})
    EXPECT_TRUE(all.contains(QString::fromStdString(entry))) << entry << " in " << Escaped(log);
  EXPECT_FALSE(all.contains(password));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The real login asks again after a wrong password; the session says so and hangs up by itself
// instead of waiting for the login's own time limit.
TEST(QtBusyBox, ARefusedPasswordEndsTheSessionWithTheRefusalLine) {
  const char* address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  ASSERT_NE(address, nullptr) << "run under tests/peers/with-busybox.sh";
  const std::string file = "/home/u/.config/ndas-restart/settings.ini";
  const TResolverCalls resolver = testresolver::Calls();
  TQtForm1Window window(TForm1Settings{.Password = "not-the-password", .SettingsFile = file, .Resolver = &resolver});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
  auto* start = window.findChild<QPushButton*>("BitBtn1");
  auto* memo = window.findChild<QPlainTextEdit*>("Memo1");

  window.findChild<QLineEdit*>("Edit1")->setText(address);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, kSessionLimitMs)) << Escaped(Blocks(*memo));
  const QStringList log = Blocks(*memo);
  const QStringList tail = {
      Decoded(std::string(texts::kPasswordRefusedStart) + file + std::string(texts::kPasswordRefusedEnd)),
      Decoded(texts::kInterrupted), Decoded(texts::kSeparator)};
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log.mid(log.size() - 3), tail) << Escaped(log);
}

}  // namespace
