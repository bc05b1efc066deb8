// The watch after a suite's tests: a detached thread that sleeps through the grace and, when the
// process still runs, lists what lives in it and ends it. The system's own lists: the thread
// snapshot and the top-level windows on Windows, /proc/self/task elsewhere.
#include "tests/support/exit_watch.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>
#else
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#endif

namespace exitwatch {
namespace {

#ifdef _WIN32
BOOL CALLBACK ListWindow(HWND Window, LPARAM) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(Window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  // The title as stored: GetWindowText would send a message to the window's thread, which may be
  // the very one that hangs.
  wchar_t cls[128] = L"", title[128] = L"";
  GetClassNameW(Window, cls, 128);
  InternalGetWindowText(Window, title, 128);
  std::fprintf(stderr, "  window of thread %lu: class \"%ls\", title \"%ls\"%s\n", static_cast<unsigned long>(thread),
               cls, title, IsWindowVisible(Window) ? ", visible" : "");
  return TRUE;
}

void ListLive() {
  const DWORD self = GetCurrentThreadId();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
      if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != self)
        std::fprintf(stderr, "  thread %lu\n", static_cast<unsigned long>(entry.th32ThreadID));
    CloseHandle(snapshot);
  }
  EnumWindows(ListWindow, 0);
}

[[noreturn]] void End() {
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), kOutlivedStatus);
  _exit(kOutlivedStatus);
}
#else
void ListLive() {
  const std::string self = std::to_string(gettid());
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks)) {
      const std::string id = task->d_name;
      if (id == "." || id == ".." || id == self) continue;
      std::string name, wait;
      std::getline(std::ifstream("/proc/self/task/" + id + "/comm"), name);
      std::getline(std::ifstream("/proc/self/task/" + id + "/wchan"), wait);
      std::fprintf(stderr, "  thread %s \"%s\", waiting in %s\n", id.c_str(), name.c_str(),
                   wait.empty() ? "?" : wait.c_str());
    }
    closedir(tasks);
  }
}

[[noreturn]] void End() {
  std::fflush(stderr);
  _exit(kOutlivedStatus);
}
#endif

void Watch() {
  std::fprintf(stderr, "exit watch: the tests ended %d s ago, but the process has not; still live besides this watch:\n",
               kGraceSeconds);
  ListLive();
  End();
}

#ifdef _WIN32
DWORD WINAPI WatchThread(void*) {
  Sleep(DWORD(kGraceSeconds) * 1000);
  Watch();
  return 0;
}
#endif

}  // namespace

int AfterTests(int Status) {
#ifdef _WIN32
  // A thread of the system's own, not of the C++ runtime's thread library, which tears its
  // records down as the process ends while this one may still sleep.
  const HANDLE thread = CreateThread(nullptr, 0, WatchThread, nullptr, 0, nullptr);
  if (thread) CloseHandle(thread);
#else
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kGraceSeconds));
    Watch();
  }).detach();
#endif
  return Status;
}

}  // namespace exitwatch
