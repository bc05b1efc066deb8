// The Win32 window's search after a failed connect, under Wine in the LAN of tests/lan/lan.sh
// (run-lan-tests.sh runs it once per layout, NDAS_LAN one, several or none; elsewhere it exits
// 77, skipped): the lines of each outcome, the field filled by the one player and a second press
// that restarts it, a field the user edits during the search left alone, and a close in the
// middle of a search. Main thread; the search's own.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/win32/win32_form.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"
#include "tests/win32/window_driver.h"
#include "tools/escape/escaped.h"
#include "tests/support/exit_watch.h"
#include "tests/support/user_texts.h"

namespace {

using namespace windriver;

constexpr std::string_view kClosedHost = "192.0.2.20";  // answers with a reset
constexpr std::string_view kSettingsFile = "C:\\settings.ini";
constexpr std::chrono::milliseconds kSearchWait{15000};

std::string Layout() {
  const char* v = std::getenv("NDAS_LAN");
  return v ? v : "";
}

std::u16string Line(std::initializer_list<std::string_view> Parts) {
  std::string s;
  for (std::string_view p : Parts) s += p;
  return Shown(s);
}

class Win32Lan : public testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TWin32Form>(GetModuleHandleW(nullptr),
                                        TForm1Settings{.SettingsFile = std::string(kSettingsFile), .Resolver = &FixedResolver()});
    Form->Show(SW_SHOWNORMAL);
    ASSERT_TRUE(HandleQueued()) << "the window's showing was never done with";
    Banner = LogLines(Memo()).size();
  }
  void TearDown() override {
    Form.reset();
    DrainMessages();
  }

  HWND Memo() { return Form->Control("Memo1"); }
  std::vector<std::u16string> Added() {
    std::vector<std::u16string> all = LogLines(Memo());
    return std::vector<std::u16string>(all.begin() + std::ptrdiff_t(std::min(Banner, all.size())), all.end());
  }
  void Press(std::string_view Address) {
    if (!Address.empty()) {
      const std::wstring address(Address.begin(), Address.end());
      SetWindowTextW(Form->Control("Edit1"), address.c_str());
    }
    SendMessageW(Form->Control("BitBtn1"), BM_CLICK, 0, 0);
  }
  // What the search added, its players' lines (which come as each answers) in address order:
  // those after the three opening lines and before the one verdict line.
  std::vector<std::u16string> AddedInOrder() {
    std::vector<std::u16string> added = Added();
    if (added.size() >= 4) std::sort(added.begin() + 3, added.end() - 1);
    return added;
  }
  bool StartEnabled() { return IsWindowEnabled(Form->Control("BitBtn1")); }
  std::u16string Field() { return Text(Form->Control("Edit1")); }

  static std::vector<std::u16string> Opening(std::string_view Networks) {
    return {Shown(usertexts::Cp1251("ConnectFailed")), Shown(usertexts::Cp1251("ConnectRefused")), Line({usertexts::Cp1251("SearchStart"), Networks, usertexts::Cp1251("SearchEnd")})};
  }

  std::unique_ptr<TWin32Form> Form;
  std::size_t Banner = 0;
};

TEST_F(Win32Lan, TheSearchAfterAFailedConnect) {
  if (Layout() == "router") GTEST_SKIP() << "the router's own run";
  Press(kClosedHost);
  ASSERT_TRUE(PumpUntil([&] { return Added().size() >= 3; }, kSearchWait)) << escape::Quoted(Field());
  EXPECT_FALSE(StartEnabled()) << "the window must stay busy while it looks";
  ASSERT_TRUE(PumpUntil([&] { return StartEnabled(); }, kSearchWait));
  std::vector<std::u16string> want;
  if (Layout() == "several") {
    want = Opening("192.0.2.0/24, 198.51.100.0/24");
    want.push_back(Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"}));
    want.push_back(Line({"198.51.100.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"}));
    want.push_back(Shown(usertexts::Cp1251("SearchFoundSeveral")));
    EXPECT_EQ(Field(), u"192.0.2.20");
    EXPECT_EQ(AddedInOrder(), want);
    return;
  } else if (Layout() == "none") {
    want = Opening("192.0.2.0/24");
    want.push_back(Line({usertexts::Cp1251("SearchNoneStart"), "192.0.2.0/24", usertexts::Cp1251("SearchNoneEnd")}));
    want.push_back(Line({"Плеер в беспроводной или загруженной сети мог не расслышать вызов: нажмите "
                         "\"Перегрузить NDAS\" еще раз, чтобы поискать снова."_cp1251}));
    EXPECT_EQ(Field(), u"192.0.2.20");
  } else {
    want = Opening("192.0.2.0/24");
    // The player's line the moment it answers, then the verdict.
    want.push_back(Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"}));
    want.push_back(Line({"Найден плеер 192.0.2.77 (его приглашение: player login:), его адрес вписан в поле "
                         "адреса. Если это ваш плеер, нажмите \"Перегрузить NDAS\" еще раз."_cp1251}));
    want.push_back(Line({usertexts::Cp1251("SearchKeepStart"), kSettingsFile, usertexts::Cp1251("SearchKeepMiddle"), "192.0.2.77", usertexts::Cp1251("SearchKeepEnd")}));
    EXPECT_EQ(Field(), u"192.0.2.77");
  }
  EXPECT_EQ(Added(), want);
  if (Layout() != "one") return;

  // The second press restarts the player the search found.
  const std::size_t before = Added().size();
  Press("");
  ASSERT_TRUE(PumpUntil([&] { return Added().size() > before + 2 && StartEnabled(); }, kSearchWait));
  const std::vector<std::u16string> log = Added();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], Shown(usertexts::Cp1251("Restarted")));
}

// The user types an address while the search runs: the field stays theirs, and the lines say
// what was found.
TEST_F(Win32Lan, AFieldEditedDuringTheSearchIsLeftAlone) {
  if (Layout() != "one") GTEST_SKIP() << "needs exactly one player";
  Press(kClosedHost);
  ASSERT_TRUE(PumpUntil([&] { return Added().size() >= 3; }, kSearchWait));
  ASSERT_FALSE(StartEnabled());
  SetWindowTextW(Form->Control("Edit1"), L"192.0.2.99");
  ASSERT_TRUE(PumpUntil([&] { return StartEnabled(); }, kSearchWait));
  EXPECT_EQ(Field(), u"192.0.2.99");
  const std::vector<std::u16string> log = Added();
  ASSERT_EQ(log.size(), 6u) << escape::Quoted(Field());
  EXPECT_EQ(log[3], Line({"192.0.2.77", usertexts::Cp1251("SearchPlayerSeparator"), "player login:"}));
  EXPECT_EQ(log[4], Line({"Найден плеер 192.0.2.77 (его приглашение: player login:). Поле адреса вы изменили во "
                          "время поиска, оно оставлено как есть; чтобы перегрузить найденный плеер, впишите в "
                          "поле его адрес."_cp1251}));
}

// A router that asks for a login beside the player (run-lan-tests.sh's NDAS_LAN=router): both
// listed with their prompt lines, the attribute that opens the router's line dropped as the
// session's log drops it, the tab and escape sequences inside it as visible codes.
TEST_F(Win32Lan, ARouterBesideThePlayerIsShownWithItsPrompt) {
  if (Layout() != "router") GTEST_SKIP() << "needs the router of run-lan-tests.sh";
  Press(kClosedHost);
  ASSERT_TRUE(PumpUntil([&] { return Added().size() >= 3; }, kSearchWait));
  ASSERT_TRUE(PumpUntil([&] { return StartEnabled(); }, kSearchWait));
  std::vector<std::u16string> want = Opening("192.0.2.0/24");
  want.push_back(u"192.0.2.60   Test\\x09router \\x1B[1mRouter\\x1B[0m login:");
  want.push_back(u"192.0.2.77   player login:");
  want.push_back(Line({"Найдено несколько плееров. Впишите адрес нужного в поле адреса и нажмите кнопку еще раз."_cp1251}));
  EXPECT_EQ(AddedInOrder(), want);
  EXPECT_EQ(Field(), u"192.0.2.20");
}

// The close path (WM_CLOSE: the form's close, then the window's end) ends the search at once,
// and none of its verdicts is written afterwards.
TEST_F(Win32Lan, ClosingDuringTheSearchEndsItAtOnce) {
  Press(kClosedHost);
  ASSERT_TRUE(PumpUntil([&] { return Added().size() >= 3; }, kSearchWait));
  ASSERT_FALSE(StartEnabled());
  const std::vector<std::u16string> before = LogLines(Memo());
  TCloseWatch watch(*Form);
  // The form's close ends the search before it returns: the window is idle again (Wine's own end
  // of the window comes apart from it, after the WM_CLOSE).
  Form->Form().Closing();
  EXPECT_TRUE(StartEnabled()) << "still busy after the close";
  // Everything posted so far is handled while the log view is still there: a verdict the search
  // had handed over before its end would be written now.
  ASSERT_TRUE(HandleQueued());
  SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(watch.Destroyed);
  EXPECT_TRUE(HandleQueued()) << "the window's end left messages unhandled";
  // What the close itself writes for the connection is the session's own; none of the search's
  // verdicts may follow.
  ASSERT_GE(watch.LogAtDestroy.size(), before.size());
  for (std::size_t i = before.size(); i < watch.LogAtDestroy.size(); ++i) {
    const std::u16string& line = watch.LogAtDestroy[i];
    for (const char* verdict : {"SearchFoundOneStart", "SearchFoundSeveral", "SearchNoneStart"})
      EXPECT_FALSE(line.starts_with(Shown(usertexts::Cp1251(verdict)))) << escape::Quoted(line);
    EXPECT_FALSE(line.starts_with(u"192.0.2.77")) << escape::Quoted(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (Layout().empty()) {
    std::printf("skipped: runs only in the LAN of tests/lan/run-lan-tests.sh\n");
    return 77;
  }
  mainthread::MarkMainThread();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return exitwatch::AfterTests(RUN_ALL_TESTS());
}
