// The Qt window's search after a failed connect, in the LAN of lan.sh (run-lan-tests.sh runs it
// there, never elsewhere): several players, none, exactly one with the field filled and a second
// press that restarts it, and a close in the middle of a search. GUI thread; the search and the
// session run on threads of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>

#include "frontend/qt/qt_form.h"
#include "platform/encoding/cp1251.h"
#include "tests/lan/lan_records.h"
#include "tests/qt/qt_test_util.h"
#include "tests/support/user_texts.h"

using qttest::Blocks;
using qttest::Decoded;
using qttest::Escaped;

namespace {

// A failed connect, the search, and its lines: the connect is refused at once, the search ends
// within its connect and prompt limits.
constexpr std::chrono::milliseconds kSearchWait{10000};
constexpr std::chrono::milliseconds kSessionWait{15000};
constexpr char kClosedHost[] = "192.0.2.20";  // answers with a reset
const char kSettingsFile[] = "/test/settings.ini";

QString Line(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return Decoded(s);
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += !entry.path().empty();
  return n;
}

// A thread with an event loop of its own, as the toolkit starts them: its wake-up takes
// descriptors, and GLib aborts the program when it gets none.
bool RunsAThread() {
  QThread loop;
  loop.start();
  bool ran = false;
  {
    QObject there;
    there.moveToThread(&loop);
    QMetaObject::invokeMethod(&there, [&] { ran = true; }, Qt::BlockingQueuedConnection);
    loop.quit();
    loop.wait();
  }
  return ran;
}

class QtLan : public testing::Test {
 protected:
  void SetUp() override {
    if (lan::Env("NDAS_LAN").empty()) GTEST_SKIP() << "runs only in the LAN of tests/lan/run-lan-tests.sh";
    Window = std::make_unique<TQtForm1Window>(TForm1Settings{.SettingsFile = kSettingsFile});
    Window->show();
    ASSERT_TRUE(qttest::WaitExposed(*Window));
    Banner = Log();
  }
  void TearDown() override { Window.reset(); }

  static void Layout(const char* name) {
    const std::string command = "sh " + lan::Env("NDAS_LAN_DIR") + "/lan-layout.sh " + name;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  QStringList Log() { return Blocks(*Window->findChild<QPlainTextEdit*>("Memo1")); }
  QStringList Added() { return Log().mid(Banner.size()); }
  QPushButton* Start() { return Window->findChild<QPushButton*>("BitBtn1"); }
  QLineEdit* Address() { return Window->findChild<QLineEdit*>("Edit1"); }
  void Press(const char* address) {
    if (address) Address()->setText(address);
    QTest::mouseClick(Start(), Qt::LeftButton);
  }
  bool WaitIdle(std::chrono::milliseconds limit) { return qttest::PumpUntil([&] { return Start()->isEnabled(); }, limit); }
  bool Busy() { return !Start()->isEnabled() && QApplication::overrideCursor(); }

  // The lines of a refused connect and the search's first line.
  static QStringList SearchOpening(const char* networks) {
    return {Decoded(usertexts::Cp1251("ConnectFailed")), Decoded(usertexts::Cp1251("ConnectRefused")),
            Line({usertexts::Cp1251("SearchStart"), networks, usertexts::Cp1251("SearchEnd")})};
  }

  // What the search added, its players' lines (which come as each answers) in address order:
  // those between the opening's Opening lines and the verdict's Verdict lines.
  QStringList AddedInOrder(qsizetype Opening, qsizetype Verdict) {
    QStringList added = Added();
    if (added.size() >= Opening + Verdict) std::sort(added.begin() + Opening, added.end() - Verdict);
    return added;
  }

  std::unique_ptr<TQtForm1Window> Window;
  QStringList Banner;
};

TEST_F(QtLan, SeveralPlayersEachWithItsPromptThenTheQuestion) {
  Layout("several");
  Press(kClosedHost);
  ASSERT_TRUE(WaitIdle(kSearchWait)) << Escaped(Log());
  QStringList expected = SearchOpening("192.0.2.0/24, 198.51.100.0/24");
  expected << Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"})
           << Line({"198.51.100.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"}) << Decoded(usertexts::Cp1251("SearchFoundSeveral"));
  EXPECT_EQ(AddedInOrder(3, 1), expected) << Escaped(Added());
  EXPECT_EQ(Address()->text(), kClosedHost) << "several players must not pick one";
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(QtLan, NobodyAnswersAsAPlayer) {
  Layout("none");
  Press(kClosedHost);
  ASSERT_TRUE(WaitIdle(kSearchWait)) << Escaped(Log());
  QStringList expected = SearchOpening("192.0.2.0/24");
  expected << Line({usertexts::Cp1251("SearchNoneStart"), "192.0.2.0/24", usertexts::Cp1251("SearchNoneEnd")})
           << Line({"Плеер в беспроводной или загруженной сети мог не расслышать вызов: нажмите "
                    "\"Перегрузить NDAS\" еще раз, чтобы поискать снова."_cp1251});
  EXPECT_EQ(Added(), expected) << Escaped(Added());
  EXPECT_EQ(Address()->text(), kClosedHost);
}

TEST_F(QtLan, OnePlayerFillsTheFieldAndTheSecondPressRestartsIt) {
  Layout("one");
  Press(kClosedHost);
  // Busy while it looks: the failure lines and the search's line are there, the button is not.
  ASSERT_TRUE(qttest::PumpUntil([&] { return Added().size() >= 3; }, kSearchWait));
  EXPECT_TRUE(Busy());
  ASSERT_TRUE(WaitIdle(kSearchWait)) << Escaped(Log());
  QStringList expected = SearchOpening("192.0.2.0/24");
  // The player's line the moment it answers, then the verdict.
  expected << Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"})
           << Line({"Найден плеер 192.0.2.77 (его приглашение: player login:), его адрес вписан в поле "
                    "адреса. Если это ваш плеер, нажмите \"Перегрузить NDAS\" еще раз."_cp1251})
           << Line({usertexts::Cp1251("SearchKeepStart"), kSettingsFile, usertexts::Cp1251("SearchKeepMiddle"), "192.0.2.77", usertexts::Cp1251("SearchKeepEnd")});
  EXPECT_EQ(Added(), expected) << Escaped(Added());
  EXPECT_EQ(Address()->text(), "192.0.2.77");

  Press(nullptr);  // the field as the search left it
  ASSERT_TRUE(WaitIdle(kSessionWait)) << Escaped(Log());
  const QStringList log = Log();
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log[log.size() - 2], Decoded(usertexts::Cp1251("Restarted"))) << Escaped(log);
}

// The user types an address while the search runs: the field stays theirs, the lines say what
// was found.
TEST_F(QtLan, AFieldEditedDuringTheSearchIsLeftAlone) {
  Layout("one");
  Press(kClosedHost);
  ASSERT_TRUE(qttest::PumpUntil([&] { return Added().size() >= 3; }, kSearchWait));
  ASSERT_TRUE(Busy());
  Address()->setText("192.0.2.99");
  ASSERT_TRUE(WaitIdle(kSearchWait)) << Escaped(Log());
  EXPECT_EQ(Address()->text(), "192.0.2.99");
  const QStringList added = Added();
  ASSERT_EQ(added.size(), 6) << Escaped(added);
  EXPECT_EQ(added[3], Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"}));
  EXPECT_EQ(added[4], Line({"Найден плеер 192.0.2.77 (его приглашение: player login:). Поле адреса вы изменили во "
                            "время поиска, оно оставлено как есть; чтобы перегрузить найденный плеер, впишите в "
                            "поле его адрес."_cp1251}));
}

// A router that asks for a login beside the player: both listed with their prompt lines, the
// attribute that opens the router's line dropped as the session's log drops it, the tab and
// escape sequences inside it as visible codes, and the field left as it was.
TEST_F(QtLan, ARouterBesideThePlayerIsShownWithItsPrompt) {
  if (lan::Env("NDAS_LAN") != "router") GTEST_SKIP() << "needs the router of run-lan-tests.sh";
  Layout("one");
  Press(kClosedHost);
  ASSERT_TRUE(WaitIdle(kSearchWait)) << Escaped(Log());
  QStringList expected = SearchOpening("192.0.2.0/24");
  expected << Line({"192.0.2.60   Test\\x09router \\x1B[1mRouter\\x1B[0m login:"})
           << Line({"192.0.2.77   player login:"})
           << Line({"Найдено несколько плееров. Впишите адрес нужного в поле адреса и нажмите кнопку еще раз."_cp1251});
  EXPECT_EQ(AddedInOrder(3, 1), expected) << Escaped(Added());
  EXPECT_EQ(Address()->text(), kClosedHost);
}

// A descriptor limit of 256 (run-lan-tests.sh sets it for this run): the search leaves the
// toolkit its descriptors, probes in turns, and ends with its verdict. Mid-search the toolkit
// starts a thread with an event loop of its own, whose wake-up takes descriptors (GLib aborts
// when it gets none).
TEST_F(QtLan, SurvivesASearchUnderALowDescriptorLimit) {
  if (lan::Env("NDAS_LAN") != "few-descriptors") GTEST_SKIP() << "needs ulimit -n 256 of run-lan-tests.sh";
  Layout("none");
  const std::size_t before = OpenDescriptors();
  Press(kClosedHost);
  // All through the search the program can still open a file; once the search's sockets are
  // under way, the toolkit starts its thread.
  int refused = 0;
  bool threadRan = false;
  const bool idle = qttest::PumpUntil(
      [&] {
        if (std::FILE* file = std::fopen("/dev/null", "rb")) std::fclose(file);
        else ++refused;
        if (!threadRan && OpenDescriptors() >= before + 50) threadRan = RunsAThread();
        return Start()->isEnabled();
      },
      4 * kSearchWait);
  ASSERT_TRUE(idle) << Escaped(Log());
  EXPECT_EQ(refused, 0) << "no descriptor left for the program";
  EXPECT_TRUE(threadRan) << "the search's sockets were never under way, or the thread did not run";
  const QStringList added = Added();
  // Four networks' sockets would not fit, one network's first connects neither: it says so.
  ASSERT_EQ(added.size(), 6) << Escaped(added);
  EXPECT_EQ(added[3], Decoded(usertexts::Cp1251("SearchInTurns")));
  EXPECT_EQ(added[4], Line({usertexts::Cp1251("SearchNoneStart"), "192.0.2.0/24", usertexts::Cp1251("SearchNoneEnd")}));
}

// The lowest limit of the search's goal, ulimit -n 64 soft and hard (run-lan-tests.sh sets it
// for this run): the search goes in turns and says so, the program can still open several
// files at once, and the player's line comes, then the verdict and an idle window.
TEST_F(QtLan, FindsThePlayerAtALimitOf64Descriptors) {
  if (lan::Env("NDAS_LAN") != "fewest-descriptors") GTEST_SKIP() << "needs ulimit -n 64 of run-lan-tests.sh";
  Layout("one");
  Press(kClosedHost);
  int refused = 0;
  const bool idle = qttest::PumpUntil(
      [&] {
        std::FILE* files[4] = {};
        for (std::FILE*& f : files) refused += (f = std::fopen("/dev/null", "rb")) == nullptr;
        for (std::FILE* f : files)
          if (f) std::fclose(f);
        return Start()->isEnabled();
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(idle) << Escaped(Log());
  EXPECT_EQ(refused, 0) << "no descriptors left for the program";
  QStringList expected = SearchOpening("192.0.2.0/24");
  expected << Decoded(usertexts::Cp1251("SearchInTurns"))
           << Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"})
           << Line({"Найден плеер 192.0.2.77 (его приглашение: player login:), его адрес вписан в поле "
                    "адреса. Если это ваш плеер, нажмите \"Перегрузить NDAS\" еще раз."_cp1251})
           << Line({usertexts::Cp1251("SearchKeepStart"), kSettingsFile, usertexts::Cp1251("SearchKeepMiddle"),
                    "192.0.2.77", usertexts::Cp1251("SearchKeepEnd")});
  EXPECT_EQ(Added(), expected) << Escaped(Added());
  EXPECT_FALSE(QApplication::overrideCursor());
}

// The search's own thread fails: its line, and an idle window.
TEST_F(QtLan, AFailedSearchEndsWithItsLineAndAnIdleWindow) {
  Window.reset();
  TForm1Settings settings{.SettingsFile = kSettingsFile};
  settings.SearchRun = [](const std::vector<TIPv4Network>&, std::uint16_t, TSearchLimits, net::TProber&, const TSearchEvents&)
      -> std::vector<TSearchHit> { throw std::runtime_error("no thread for it"); };
  Window = std::make_unique<TQtForm1Window>(std::move(settings));
  Window->show();
  ASSERT_TRUE(qttest::WaitExposed(*Window));
  Banner = Log();
  Layout("one");
  Press(kClosedHost);
  ASSERT_TRUE(WaitIdle(kSearchWait)) << Escaped(Log());
  const QStringList added = Added();
  ASSERT_EQ(added.size(), 4) << Escaped(added);
  EXPECT_EQ(added[3], Line({"Поиск плеера прервался из-за сбоя на этом компьютере. Впишите адрес плеера в поле сами "
                            "или нажмите \"Перегрузить NDAS\" еще раз."_cp1251}));
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(QtLan, ClosingDuringTheSearchEndsItAtOnce) {
  Layout("one");
  Press(kClosedHost);
  ASSERT_TRUE(qttest::PumpUntil([&] { return Added().size() >= 3; }, kSearchWait));
  ASSERT_TRUE(Busy());
  const qsizetype before = Log().size();
  // The close ends the search before it returns: the window is idle again at once.
  Window->close();
  EXPECT_FALSE(Busy()) << "still busy after the close";
  EXPECT_FALSE(QApplication::overrideCursor());
  // A call of our own queued after the close runs after everything queued before it: a verdict
  // the search had handed over before its end would be written by then.
  bool ran = false;
  QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(qttest::PumpUntil([&] { return ran; }));
  const QStringList after = Log().mid(before);
  for (const QString& line : after) {
    for (const char* verdict : {"SearchFoundOneStart", "SearchFoundSeveral", "SearchNoneStart"})
      EXPECT_FALSE(line.startsWith(Decoded(usertexts::Cp1251(verdict)))) << Escaped(line);
    EXPECT_FALSE(line.startsWith("192.0.2.77")) << Escaped(line);
  }
}

}  // namespace
