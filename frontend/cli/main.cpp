// ndas-restart-cli's start: the command line as UTF-8, the main thread, the exit status.
// Main thread.
#include <string>
#include <vector>

#include "frontend/cli/cli.h"
#include "platform/thread/main_thread.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    args.push_back(Utf8(std::u16string(arg.begin(), arg.end())));
  }
#else
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#endif
  mainthread::MarkMainThread();
  TStdOutput out, errors(true);
  return RunCli(args, out, errors);
}
