// The restart session through the real Win32 window against a telnetd nobody here wrote: BusyBox
// telnetd on loopback, started by tests/peers/with-busybox.sh (NDAS_BUSYBOX_ADDRESS), the window
// under Wine. Main thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "frontend/win32/win32_form.h"
#include "tests/support/dialogue.h"
#include "tests/win32/dialog_steps.h"
#include "tests/win32/window_driver.h"
#include "tests/support/user_texts.h"

namespace {

using namespace windriver;

// A refused password's dialog gets Typed and Enter, or Escape without it.
std::vector<std::u16string> RunSession(const std::string& Password, const std::string& SettingsFile,
                                       std::optional<std::u16string> Typed = std::nullopt) {
  const char* address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  if (!address) {
    ADD_FAILURE() << "run under tests/peers/with-busybox.sh";
    return {};
  }
  TWin32Form form(GetModuleHandleW(nullptr),
                  TForm1Settings{.Password = Password, .SettingsFile = SettingsFile, .Resolver = &FixedResolver()});
  form.Show(SW_SHOWNORMAL);
  const std::string typed(address);
  SetWindowTextW(form.Control("Edit1"), std::wstring(typed.begin(), typed.end()).c_str());
  windialog::TDialogSteps answer(form, {[&](HWND) {
    if (Typed) windialog::Type(*Typed);
    windialog::PressKey(Typed ? VK_RETURN : VK_ESCAPE);
  }});
  SendMessageW(form.Control("BitBtn1"), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(form.Control("BitBtn1")));
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(form.Control("BitBtn1")) != FALSE; }))
      << "the session did not end";
  std::vector<std::u16string> log = LogLines(form.Control("Memo1"));
  EXPECT_EQ(CursorOver(form.Control("Panel1")), LoadCursorW(nullptr, IDC_ARROW));
  for (const std::u16string& line : log) EXPECT_EQ(line.find(Shown(Password)), std::u16string::npos);
  return log;
}

std::vector<std::u16string> Last(const std::vector<std::u16string>& Log, std::size_t N) {
  return N > Log.size() ? Log : std::vector<std::u16string>(Log.end() - static_cast<std::ptrdiff_t>(N), Log.end());
}

TEST(Win32BusyBox, FullSessionAgainstARealTelnetd) {
  const char* password = std::getenv("PLAYER_PASSWORD");
  ASSERT_NE(password, nullptr);
  const std::vector<std::u16string> log = RunSession(password, "");
  EXPECT_EQ(Last(log, 2), (std::vector<std::u16string>{Shown(usertexts::Cp1251("Restarted")), Shown(usertexts::Cp1251("Separator"))}));
  std::u16string all;
  for (const std::u16string& line : log) all += line + u"\n";
  const std::string shell = dialogue::Trimmed(dialogue::kShellPrompt);
  for (const std::string& entry : {"login:" + dialogue::kUserName, shell + dialogue::kScript.front(), shell + dialogue::kScript.back()})
    EXPECT_NE(all.find(Shown(entry)), std::u16string::npos) << entry;
}

// The real login asks again after a wrong password; the window says so and hangs up itself. The
// window's question is cancelled.
TEST(Win32BusyBox, ARefusedPasswordEndsTheSessionWithTheRefusalLine) {
  const std::string file = "C:\\users\\u\\AppData\\Roaming\\ndas-restart\\settings.ini";
  const std::vector<std::u16string> log = RunSession("not-the-password", file);
  EXPECT_EQ(Last(log, 3),
            (std::vector<std::u16string>{
                Shown(usertexts::Cp1251("PasswordRefusedStart") + file + usertexts::Cp1251("PasswordRefusedEnd")),
                Shown(usertexts::Cp1251("Interrupted")), Shown(usertexts::Cp1251("Separator"))}));
}

// The right password typed into the window's question restarts at once, in a new session.
TEST(Win32BusyBox, TheRightPasswordInTheDialogRestarts) {
  const char* password = std::getenv("PLAYER_PASSWORD");
  ASSERT_NE(password, nullptr);
  const std::vector<std::u16string> log = RunSession("not-the-password", "", Shown(password));
  EXPECT_NE(std::find(log.begin(), log.end(), Shown(usertexts::Cp1251("PasswordRetry"))), log.end());
  for (const std::u16string& line : log) EXPECT_EQ(line.find(Shown(password)), std::u16string::npos);
  EXPECT_EQ(Last(log, 2), (std::vector<std::u16string>{Shown(usertexts::Cp1251("Restarted")), Shown(usertexts::Cp1251("Separator"))}));
}

}  // namespace
