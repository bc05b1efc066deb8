// Start-up figure of the Win32 front end: starts like the program and ends as soon as the window
// has painted once (with its banner), printing the peak working set. `minimal` does the same with
// a bare window, the yardstick. Main thread only.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <memory>

#include "app/settings.h"
#include "app/unit1.h"
#include "platform/thread/main_thread.h"
#include "frontend/win32/win32_form.h"

namespace {

LRESULT CALLBACK MinimalProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    TextOutW(ps.hdc, 8, 8, L"minimal", 7);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// Runs the loop until nothing is left to do: every queued message handled and every window of
// the thread painted once (PeekMessage hands out WM_PAINT only when nothing else is queued).
void RunUntilPainted() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void PrintPeak() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::fprintf(stderr, "peak_working_set_kib %zu\n", counters.PeakWorkingSetSize / 1024);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
  mainthread::MarkMainThread();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (commandLine && wcscmp(commandLine, L"minimal") == 0) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MinimalProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"MinimalWindow";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassW(&wc);
    HWND window = CreateWindowW(L"MinimalWindow", L"minimal", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, 630, 230, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    RunUntilPainted();
    PrintPeak();
    DestroyWindow(window);
    return 0;
  }
  auto window = std::make_unique<TWin32Form>(instance, Form1SettingsFrom(SettingsPath()));
  window->Show(show);
  RunUntilPainted();
  PrintPeak();
  window.reset();
  return 0;
}
