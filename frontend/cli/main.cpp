// ndas-restart-cli's start: the process made ready for a run (platform/console), the command
// line as UTF-8, the interrupts handed to the main thread, the exit status. Main thread, and the
// thread that hears of interrupts.
#include <string>
#include <vector>

#include "app/player_finder.h"
#include "frontend/cli/cli.h"
#include "platform/console/console.h"
#include "platform/thread/main_thread.h"

namespace {

int Run(const std::vector<std::string>& Args) {
  mainthread::MarkMainThread();
  console::TakeInterrupts([](bool Terminate) { InterruptCli(Terminate ? kExitTerminated : kExitInterrupted); });
  TStdOutput out, errors(true);
  const int status = RunCli(Args, out, errors);
  console::RunEnded();
  return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    args.push_back(Utf8(std::u16string(arg.begin(), arg.end())));
  }
  return Run(args);
}
#else
int main(int argc, char** argv) {
  console::PrepareProcess();
  PrepareForSearch();
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
