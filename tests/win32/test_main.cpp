// The window suites' main: this thread is the program's main thread, with common controls ready.
// Main thread.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "platform/thread/main_thread.h"
#include "tests/support/exit_watch.h"

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return exitwatch::AfterTests(RUN_ALL_TESTS());
}
