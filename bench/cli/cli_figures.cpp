// The console program's players side by side: the wall time of ndas-restart-cli runs against
// fresh emulators, in the same process and run. The main thread runs the console front end; each
// emulator serves on its own thread. Loopback only (run in a namespace of its own).
//   1 vs 3 and 1 vs 100 answering players: the whole run;
//   one answering player beside 10 addresses that never answer (listeners whose backlog is full):
//   the time to that player's last line and to the run's end, against the player alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
constexpr int kSilentRuns = 5;  // each costs a connect limit (2 s)
constexpr double kConnectLimit = kConnectLimitMs;  // the session's, in ms

// Notes when the watched player's separator, its last line, comes out.
class TWatch : public TCliOutput {
 public:
  explicit TWatch(std::string Prefix) : Prefix_(std::move(Prefix)) {}
  void Line(std::u16string_view Text) override {
    const std::string line = Utf8(Text);
    if (line.starts_with(Prefix_) && line.ends_with("-----")) Done = TClock::now();
  }
  TClock::time_point Done{};

 private:
  std::string Prefix_;
};

// A listener on Address:23 that never accepts and whose accept queue is full, so that a connect
// to it gets no answer, as an address where nobody is.
class TSilentListener {
 public:
  explicit TSilentListener(const std::string& Address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(23);
    inet_pton(AF_INET, Address.c_str(), &a.sin_addr);
    Fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(Fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(Fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(Fd_, 0) != 0) {
      std::perror(Address.c_str());
      std::exit(1);
    }
    // Dial until a dial no longer completes at once: the queue is full from then on.
    for (int i = 0; i < 16; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      Fillers_.push_back(c);
      if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        usleep(20000);
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(c, SOL_SOCKET, SO_ERROR, &err, &len);
        sockaddr_in peer{};
        socklen_t plen = sizeof peer;
        if (::getpeername(c, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) return;
      }
    }
  }
  ~TSilentListener() {
    for (int c : Fillers_) ::close(c);
    ::close(Fd_);
  }

 private:
  int Fd_ = -1;
  std::vector<int> Fillers_;
};

std::string Address(int Block, int I) { return "127.0." + std::to_string(Block) + "." + std::to_string(I + 1); }

struct TTimes {
  double Player = -1, Run = -1;  // ms to the watched player's last line and to the run's end
};

// One run against `players` fresh emulators (the first watched) and `silent` addresses that
// never answer; -1 times when a player was not restarted as expected.
TTimes OneRun(int players, int silent) {
  std::vector<std::unique_ptr<emu::TPlayerEmulator>> emulators;
  std::vector<std::unique_ptr<TSilentListener>> silents;
  std::vector<std::string> args;
  for (int i = 0; i < silent; ++i) {
    silents.push_back(std::make_unique<TSilentListener>(Address(6, i)));
    args.push_back(Address(6, i));
  }
  for (int i = 0; i < players; ++i) {
    emulators.push_back(std::make_unique<emu::TPlayerEmulator>(emu::TPlayerOptions{.Address = Address(5, i)}));
    emulators.back()->Start();
    args.push_back(Address(5, i));
  }
  TWatch out(args.size() > 1 ? Address(5, 0) + ": " : "");
  TWatch errors("");
  const auto start = TClock::now();
  const int status = RunCli(args, out, errors);
  const auto end = TClock::now();
  if (status != (silent ? kExitUnreachable : kExitRestarted) || out.Done == TClock::time_point{}) return {};
  return {std::chrono::duration<double, std::milli>(out.Done - start).count(),
          std::chrono::duration<double, std::milli>(end - start).count()};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Failed(const std::vector<TTimes>& v) {
  return std::any_of(v.begin(), v.end(), [](const TTimes& t) { return t.Run < 0; });
}

std::vector<double> Of(const std::vector<TTimes>& v, double TTimes::*field) {
  std::vector<double> out;
  for (const TTimes& t : v) out.push_back(t.*field);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  // cli_figures N: one run against N players alone, for a profiler.
  if (argc == 2) {
    const TTimes t = OneRun(std::atoi(argv[1]), 0);
    std::printf("%s players: %.2f ms\n", argv[1], t.Run);
    return t.Run < 0;
  }
  std::vector<TTimes> one, three, hundred, beside;
  for (int i = 0; i < kWarmUp; ++i) OneRun(1, 0), OneRun(3, 0), OneRun(100, 0);
  // Alternated, so a change of the machine's load falls on all alike.
  for (int i = 0; i < kRuns; ++i) {
    one.push_back(OneRun(1, 0));
    three.push_back(OneRun(3, 0));
    hundred.push_back(OneRun(100, 0));
  }
  for (int i = 0; i < kSilentRuns; ++i) beside.push_back(OneRun(1, 10));
  if (Failed(one) || Failed(three) || Failed(hundred) || Failed(beside)) {
    std::printf("a session did not end as it should\n");
    return 1;
  }
  const double m1 = Median(Of(one, &TTimes::Run)), m3 = Median(Of(three, &TTimes::Run));
  const double m100 = Median(Of(hundred, &TTimes::Run));
  const double alone = Median(Of(one, &TTimes::Player));
  const double player = Median(Of(beside, &TTimes::Player)), run = Median(Of(beside, &TTimes::Run));
  std::printf("answering players  median wall time of the run (ms, %d runs)\n", kRuns);
  std::printf("1                  %.2f\n", m1);
  std::printf("3                  %.2f   %.2fx one (goal <= 1.3x)\n", m3, m3 / m1);
  std::printf("100                %.2f   %.2fx one (goal <= 2x)\n", m100, m100 / m1);
  std::printf("one player beside 10 addresses that never answer (medians of %d runs)\n", kSilentRuns);
  std::printf("player done        %.2f ms   %.2fx alone, %.2f ms (goal <= 1.2x)\n", player, player / alone, alone);
  std::printf("run over           %.2f ms   %.2fx the connect limit (goal <= 1.1x)\n", run, run / kConnectLimit);
  return 0;
}
