// Several players at once: the wall time of one ndas-restart-cli run against three emulators
// beside one run against one, in the same process and run. The main thread runs the console
// front end; each emulator serves on its own thread. Loopback only (run in a namespace of its own).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/cli/cli.h"
#include "platform/thread/main_thread.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kWarmUp = 3;
constexpr int kRuns = 30;

class TQuiet : public TCliOutput {
 public:
  void Line(std::u16string_view) override { ++Lines; }
  long Lines = 0;
};

// One run of the console program against `players` fresh emulators; milliseconds, or -1 when
// a player was not restarted.
double OneRun(int players) {
  std::vector<std::unique_ptr<emu::TPlayerEmulator>> emulators;
  std::vector<std::string> args;
  for (int i = 0; i < players; ++i) {
    const std::string address = "127.0.5." + std::to_string(i + 1);
    emulators.push_back(std::make_unique<emu::TPlayerEmulator>(emu::TPlayerOptions{.Address = address}));
    emulators.back()->Start();
    args.push_back(address);
  }
  TQuiet out, errors;
  const auto start = TClock::now();
  const int status = RunCli(args, out, errors);
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  return status == kExitRestarted ? ms : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  mainthread::MarkMainThread();
  std::vector<double> one, three;
  for (int i = 0; i < kWarmUp; ++i) OneRun(1), OneRun(3);
  // Alternated, so a change of the machine's load falls on both alike.
  for (int i = 0; i < kRuns; ++i) {
    one.push_back(OneRun(1));
    three.push_back(OneRun(3));
  }
  if (std::count(one.begin(), one.end(), -1.0) || std::count(three.begin(), three.end(), -1.0)) {
    std::printf("a session did not restart its player\n");
    return 1;
  }
  const double m1 = Median(one), m3 = Median(three);
  std::printf("players  median wall time (ms, %d runs)\n", kRuns);
  std::printf("1        %.2f\n3        %.2f\nratio    %.2fx (goal <= 1.3x)\n", m1, m3, m3 / m1);
  return 0;
}
