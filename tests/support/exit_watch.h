// The end of a suite's run: once its tests are over, the process must end too. A thread, a window
// or anything else that keeps it alive past a short grace makes the suite fail at once, with a
// line naming what still lives, rather than wait for CTest's limit with nothing said. Main thread.
#pragma once

namespace exitwatch {

// How long the process may take to end after its tests: static destructors and the system's
// own end, a few milliseconds even under Wine on a loaded machine.
inline constexpr int kGraceSeconds = 20;
// The status of a suite whose process outlived its tests.
inline constexpr int kOutlivedStatus = 70;

// Starts the watch and returns Status: `return exitwatch::AfterTests(RUN_ALL_TESTS());`. When the
// process has not ended kGraceSeconds later, the watch writes to stderr which threads (and on
// Windows which windows of the process) still live, and ends it with kOutlivedStatus.
int AfterTests(int Status);

}  // namespace exitwatch
