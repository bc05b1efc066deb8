// The test main of the thread suite: this thread becomes the main thread before others start.
#include <gtest/gtest.h>

#include "platform/thread/main_thread.h"

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
