// ndas-restart-cli's start: standard descriptors that exist, the command line as UTF-8, the
// interrupts handed to the main thread, the exit status. Main thread, and one thread that waits
// for interrupts.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include "frontend/cli/cli.h"
#include "platform/thread/main_thread.h"

namespace {

#ifdef _WIN32
std::atomic<bool> RunEnded{false};

// Runs on a thread the system makes for each event. Once the handler of a console's close
// returns, Windows ends the process, so that one waits for the run's end: Windows grants a few
// seconds, enough for a restart under way to finish.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
  switch (Event) {
    case CTRL_C_EVENT: InterruptCli(kExitInterrupted); return TRUE;
    case CTRL_BREAK_EVENT: InterruptCli(kExitTerminated); return TRUE;
    case CTRL_CLOSE_EVENT:
      InterruptCli(kExitTerminated);
      while (!RunEnded.load()) Sleep(50);
      return TRUE;
    default: return FALSE;
  }
}
#else
// A descriptor 0, 1 or 2 that the caller left closed would be taken by the first file or socket
// the program opens, and its lines would go there: each is opened on the null device first.
void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

// SIGINT and SIGTERM are blocked in every thread (the mask is inherited) and taken here, so that
// the main thread hears of them as a queued call rather than inside a signal handler.
void WaitForInterrupts(sigset_t Signals) {
  for (;;) {
    int signal = 0;
    if (sigwait(&Signals, &signal) != 0) continue;
    InterruptCli(signal == SIGINT ? kExitInterrupted : kExitTerminated);
  }
}
#endif

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    args.push_back(Utf8(std::u16string(arg.begin(), arg.end())));
  }
  mainthread::MarkMainThread();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  // A reader that went away makes a write fail, not the program end.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  const std::vector<std::string> args(argv + 1, argv + argc);
  mainthread::MarkMainThread();
  std::thread(WaitForInterrupts, interrupts).detach();
#endif
  TStdOutput out, errors(true);
  const int status = RunCli(args, out, errors);
#ifdef _WIN32
  RunEnded.store(true);
#endif
  return status;
}
