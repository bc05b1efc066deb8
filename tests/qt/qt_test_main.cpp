// The Qt front end's test main: one QApplication on the offscreen platform, the main thread
// marked and the wake hook installed, as the program does. Main (GUI) thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "frontend/qt/qt_form.h"
#include "platform/thread/main_thread.h"
#include "tests/support/exit_watch.h"

int main(int argc, char** argv) {
  // No display is needed; a developer may still ask for xcb explicitly.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  mainthread::MarkMainThread();
  QApplication app(argc, argv);
  InstallQtWakeHook();
  const int rc = RUN_ALL_TESTS();
  mainthread::SetWakeHook({});
  return exitwatch::AfterTests(rc);
}
