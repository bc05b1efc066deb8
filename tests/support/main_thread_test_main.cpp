// The test main of the connection suites: this thread becomes the main thread that deliveries
// cross to, before any reader thread starts.
#include <gtest/gtest.h>

#include "platform/thread/main_thread.h"

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
