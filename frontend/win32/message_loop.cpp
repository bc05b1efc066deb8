// The program's message loop, with the dialog keys for the main window. Main thread.
#include "frontend/win32/message_loop.h"

int RunMessageLoop(HWND Window) {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return int(msg.wParam);
    if (got == -1) return 1;
    // Once the window is gone its handle is no dialog to ask.
    if (IsWindow(Window) && IsDialogMessageW(Window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
