// The test main of the connection suites: this thread becomes the main thread that deliveries
// cross to, before any reader thread starts.
#include <gtest/gtest.h>

#include "platform/thread/main_thread.h"
#include "tests/support/exit_watch.h"

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  testing::InitGoogleTest(&argc, argv);
  return exitwatch::AfterTests(RUN_ALL_TESTS());
}
