// The program's message loop: runs until the main window has closed. Main thread.
#pragma once

#include <windows.h>

// Dispatches messages until WM_QUIT and returns its code. Tab and Shift+Tab move the focus
// between the window's controls, as in a dialog.
int RunMessageLoop(HWND Window);
