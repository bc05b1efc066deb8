// Whole-session figures: press-to-completion time of TForm1 against the emulator, the same
// dialogue run by expect(1) and telnet(1), and descriptors and memory over 1000 sessions. The
// main thread drives the window and pumps its calls; the emulator serves on its own thread.

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/unit1.h"
#include "platform/thread/main_thread.h"
#include "platform/ui/form_view.h"
#include "tools/player-emulator/player_emulator.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWarmUp = 3;
constexpr int kTimedSessions = 50;
constexpr int kExpectRuns = 10;
constexpr int kLongRun = 1000;
constexpr auto kSessionLimit = 15s;
// Lines a complete session leaves in the emulator's record: name, password, eight commands.
constexpr std::size_t kLinesPerSession = 10;

// The front end's place: records the log and notes when the completion text arrived.
class TRecordingView : public TFormView {
 public:
  std::string Address;
  bool StartEnabled = true;
  std::size_t Entries = 0;
  bool Completed = false;  // since the last Arm()
  TClock::time_point CompletedAt;

  void Arm() { Completed = false; }

  void AppendLog(std::string_view, TLogKind, std::string_view Bytes) override {
    ++Entries;  // nothing kept, so memory figures show the program's own use
    if (Bytes == texts::kRestarted && !Completed) {
      Completed = true;
      CompletedAt = TClock::now();
    }
  }
  std::string Text(std::string_view Edit) const override { return Edit == "Edit1" ? Address : std::string(); }
  void SetText(std::string_view Edit, std::string_view Bytes) override {
    if (Edit == "Edit1") Address = Bytes;
  }
  void SetEnabled(std::string_view Control, bool Enabled) override {
    if (Control == "BitBtn1") StartEnabled = Enabled;
  }
  void SetBusyCursor(bool) override {}
  void CloseWindow() override {}
};

// One press, pumped until the window is idle again; the time to the completion text, or a
// negative value when the session did not complete.
double RunSession(TForm1& Form, TRecordingView& View) {
  View.Arm();
  const auto start = TClock::now();
  Form.Click("BitBtn1");
  const auto deadline = start + kSessionLimit;
  while (!(View.StartEnabled && View.Completed) && TClock::now() < deadline)
    mainthread::WaitAndRunPendingCalls(20ms);
  if (!View.Completed) return -1;
  return std::chrono::duration<double, std::micro>(View.CompletedAt - start).count();
}

// One run of the expect script, its wall time in microseconds, or negative on failure.
double RunExpect(const std::string& Address) {
  const std::string script = NDAS_EXPECT_SCRIPT;
  std::vector<std::string> args = {"expect", "-f", script, Address};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = TClock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "expect", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = TClock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::micro>(end - start).count();
}

struct TStats {
  double Min, Median, Mean, Max;
};

TStats Summarise(std::vector<double> Samples) {
  std::sort(Samples.begin(), Samples.end());
  double sum = 0;
  for (double s : Samples) sum += s;
  return {Samples.front(), Samples[Samples.size() / 2], sum / Samples.size(), Samples.back()};
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A field of /proc/self/status ("VmRSS", "Threads"), its first word.
std::string StatusField(const std::string& Name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(Name + ":", 0) == 0) {
      std::istringstream in(line.substr(Name.size() + 1));
      std::string value;
      in >> value;
      return value;
    }
  return "?";
}

std::string Ms(double Micros) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", Micros / 1000.0);
  return buffer;
}

[[noreturn]] void Fail(const std::string& What) {
  std::cerr << "session_bench: " << What << "\n";
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string address = argc > 1 ? argv[1] : "127.0.0.50";
  mainthread::MarkMainThread();

  emu::TPlayerOptions options;
  options.Address = address;
  options.Sessions = 0;
  // The record would grow with every session and hide the program's own memory; count instead.
  options.KeepRecord = false;
  emu::TPlayerEmulator player(options);
  std::atomic<std::size_t> clientLines{0};
  player.OnClientUnit = [&](std::string_view Raw) {
    if (!Raw.empty() && (Raw.back() == '\n' || Raw.back() == '\0')) ++clientLines;
  };
  player.Start();

  TRecordingView view;
  view.Address = address;
  TForm1 form(view, TForm1Settings{});
  form.Created();

  auto checkComplete = [&](int Sessions, const char* Who) {
    if (clientLines.load() != kLinesPerSession * static_cast<std::size_t>(Sessions))
      Fail(std::string(Who) + ": the emulator did not record whole dialogues");
  };

  int sessions = 0;
  for (int i = 0; i < kWarmUp; ++i, ++sessions)
    if (RunSession(form, view) < 0) Fail("warm-up session did not complete");
  std::vector<double> ours;
  for (int i = 0; i < kTimedSessions; ++i, ++sessions) {
    const double t = RunSession(form, view);
    if (t < 0) Fail("timed session did not complete");
    ours.push_back(t);
  }
  checkComplete(sessions, "program");

  std::vector<double> theirs;
  for (int i = 0; i < kExpectRuns; ++i, ++sessions) {
    const double t = RunExpect(address);
    if (t < 0) Fail("expect run did not complete (is expect with telnet installed?)");
    theirs.push_back(t);
  }
  checkComplete(sessions, "expect");

  // The long run: descriptors and memory at its start and after 100 and 1000 sessions.
  struct TSample {
    int After;
    std::size_t Fds;
    std::string Threads, Rss;
  };
  auto sample = [](int After) {
    return TSample{After, OpenDescriptors(), StatusField("Threads"), StatusField("VmRSS")};
  };
  std::vector<TSample> samples = {sample(0)};
  for (int i = 1; i <= kLongRun; ++i, ++sessions) {
    if (RunSession(form, view) < 0) Fail("session " + std::to_string(i) + " of the long run did not complete");
    if (i == 1 || i == 100 || i == kLongRun) samples.push_back(sample(i));
  }
  checkComplete(sessions, "long run");

  form.Closing();
  while (mainthread::WaitAndRunPendingCalls(50ms)) {
  }
  player.Stop();

  const TStats a = Summarise(ours), b = Summarise(theirs);
  std::cout << "Press to completion text, emulator answering at once, " << address << ":23 (ms):\n\n"
            << "| client | runs | min | median | mean | max |\n|---|---|---|---|---|---|\n"
            << "| TForm1 + TTelnet | " << ours.size() << " | " << Ms(a.Min) << " | " << Ms(a.Median)
            << " | " << Ms(a.Mean) << " | " << Ms(a.Max) << " |\n"
            << "| expect(1) + telnet(1) | " << theirs.size() << " | " << Ms(b.Min) << " | "
            << Ms(b.Median) << " | " << Ms(b.Mean) << " | " << Ms(b.Max) << " |\n\n";
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.4f", a.Median / b.Median);
  std::cout << "Median ratio ours/expect: " << ratio << " (goal: at most 0.1)\n\n"
            << "Long run in one process (" << kLongRun << " sessions):\n\n"
            << "| after sessions | open descriptors | threads | VmRSS (KiB) |\n|---|---|---|---|\n";
  for (const auto& s : samples)
    std::cout << "| " << s.After << " | " << s.Fds << " | " << s.Threads << " | " << s.Rss << " |\n";
  return 0;
}
