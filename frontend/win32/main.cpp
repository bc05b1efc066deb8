// The Windows program: one window, Form1, until it closes. Main thread.
#include <windows.h>

#include <commctrl.h>

#include "app/settings.h"
#include "app/unit1.h"
#include "platform/thread/main_thread.h"
#include "frontend/win32/message_loop.h"
#include "frontend/win32/win32_form.h"

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int ShowCommand) {
  mainthread::MarkMainThread();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  TWin32Form window(Instance, Form1SettingsFrom(SettingsPath()));
  window.Show(ShowCommand);
  return RunMessageLoop(window.Handle());
}
