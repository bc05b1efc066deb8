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

  void AppendLog(std::string_view Bytes) override {
    ++Entries;  // nothing kept, so memory figures show the program's own use
    if (Bytes == texts::kRestarted && !Completed) {
      Completed = true;
      CompletedAt = TClock::now();
    }
  }
  std::string AddressText() const override { return Address; }
  void SetAddressText(std::string_view Bytes) override { Address = Bytes; }
  void SetStartEnabled(bool Enabled) override { StartEnabled = Enabled; }
  void SetBusyCursor(bool) override {}
  void CloseWindow() override {}
};

// One press, pumped until the window is idle again; the time to the completion text, or a
// negative value when the session did not complete.
double RunSession(TForm1& Form, TRecordingView& View) {
  View.Arm();
  const auto Start = TClock::now();
  Form.Click("BitBtn1");
  const auto Deadline = Start + kSessionLimit;
  while (!(View.StartEnabled && View.Completed) && TClock::now() < Deadline)
    mainthread::WaitAndRunPendingCalls(20ms);
  if (!View.Completed) return -1;
  return std::chrono::duration<double, std::micro>(View.CompletedAt - Start).count();
}

// One run of the expect script, its wall time in microseconds, or negative on failure.
double RunExpect(const std::string& Address) {
  const std::string Script = NDAS_EXPECT_SCRIPT;
  std::vector<std::string> Args = {"expect", "-f", Script, Address};
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const auto Start = TClock::now();
  pid_t Pid;
  if (posix_spawnp(&Pid, "expect", nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  const auto End = TClock::now();
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
  return std::chrono::duration<double, std::micro>(End - Start).count();
}

struct TStats {
  double Min, Median, Mean, Max;
};

TStats Summarise(std::vector<double> Samples) {
  std::sort(Samples.begin(), Samples.end());
  double Sum = 0;
  for (double S : Samples) Sum += S;
  return {Samples.front(), Samples[Samples.size() / 2], Sum / Samples.size(), Samples.back()};
}

std::size_t OpenDescriptors() {
  std::size_t N = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++N;
  return N;
}

// A field of /proc/self/status ("VmRSS", "Threads"), its first word.
std::string StatusField(const std::string& Name) {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind(Name + ":", 0) == 0) {
      std::istringstream In(Line.substr(Name.size() + 1));
      std::string Value;
      In >> Value;
      return Value;
    }
  return "?";
}

std::string Ms(double Micros) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.3f", Micros / 1000.0);
  return Buffer;
}

[[noreturn]] void Fail(const std::string& What) {
  std::cerr << "session_bench: " << What << "\n";
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Address = argc > 1 ? argv[1] : "127.0.0.50";
  mainthread::MarkMainThread();

  emu::TPlayerOptions Options;
  Options.Address = Address;
  Options.Sessions = 0;
  // The record would grow with every session and hide the program's own memory; count instead.
  Options.KeepRecord = false;
  emu::TPlayerEmulator Player(Options);
  std::atomic<std::size_t> ClientLines{0};
  Player.OnClientUnit = [&](std::string_view Raw) {
    if (!Raw.empty() && (Raw.back() == '\n' || Raw.back() == '\0')) ++ClientLines;
  };
  Player.Start();

  TRecordingView View;
  View.Address = Address;
  TForm1 Form(View, TForm1Settings{});
  Form.Created();

  auto CheckComplete = [&](int Sessions, const char* Who) {
    if (ClientLines.load() != kLinesPerSession * static_cast<std::size_t>(Sessions))
      Fail(std::string(Who) + ": the emulator did not record whole dialogues");
  };

  int Sessions = 0;
  for (int I = 0; I < kWarmUp; ++I, ++Sessions)
    if (RunSession(Form, View) < 0) Fail("warm-up session did not complete");
  std::vector<double> Ours;
  for (int I = 0; I < kTimedSessions; ++I, ++Sessions) {
    const double T = RunSession(Form, View);
    if (T < 0) Fail("timed session did not complete");
    Ours.push_back(T);
  }
  CheckComplete(Sessions, "program");

  std::vector<double> Theirs;
  for (int I = 0; I < kExpectRuns; ++I, ++Sessions) {
    const double T = RunExpect(Address);
    if (T < 0) Fail("expect run did not complete (is expect with telnet installed?)");
    Theirs.push_back(T);
  }
  CheckComplete(Sessions, "expect");

  // The long run: descriptors and memory at its start and after 100 and 1000 sessions.
  struct TSample {
    int After;
    std::size_t Fds;
    std::string Threads, Rss;
  };
  auto Sample = [](int After) {
    return TSample{After, OpenDescriptors(), StatusField("Threads"), StatusField("VmRSS")};
  };
  std::vector<TSample> Samples = {Sample(0)};
  for (int I = 1; I <= kLongRun; ++I, ++Sessions) {
    if (RunSession(Form, View) < 0) Fail("session " + std::to_string(I) + " of the long run did not complete");
    if (I == 1 || I == 100 || I == kLongRun) Samples.push_back(Sample(I));
  }
  CheckComplete(Sessions, "long run");

  Form.Closing();
  while (mainthread::WaitAndRunPendingCalls(50ms)) {
  }
  Player.Stop();

  const TStats A = Summarise(Ours), B = Summarise(Theirs);
  std::cout << "Press to completion text, emulator answering at once, " << Address << ":23 (ms):\n\n"
            << "| client | runs | min | median | mean | max |\n|---|---|---|---|---|---|\n"
            << "| TForm1 + TTelnet | " << Ours.size() << " | " << Ms(A.Min) << " | " << Ms(A.Median)
            << " | " << Ms(A.Mean) << " | " << Ms(A.Max) << " |\n"
            << "| expect(1) + telnet(1) | " << Theirs.size() << " | " << Ms(B.Min) << " | "
            << Ms(B.Median) << " | " << Ms(B.Mean) << " | " << Ms(B.Max) << " |\n\n";
  char Ratio[32];
  std::snprintf(Ratio, sizeof Ratio, "%.4f", A.Median / B.Median);
  std::cout << "Median ratio ours/expect: " << Ratio << " (goal: at most 0.1)\n\n"
            << "Long run in one process (" << kLongRun << " sessions):\n\n"
            << "| after sessions | open descriptors | threads | VmRSS (KiB) |\n|---|---|---|---|\n";
  for (const auto& S : Samples)
    std::cout << "| " << S.After << " | " << S.Fds << " | " << S.Threads << " | " << S.Rss << " |\n";
  return 0;
}
