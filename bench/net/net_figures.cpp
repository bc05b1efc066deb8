// The connection's figures, one run: throughput of 256 MiB delivered to OnDataAvailable on the
// main thread against a plain blocking recv loop, and the processor time of a silent connection.
// The main thread pumps deliveries; the reader and the streaming peer run on their own threads.
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/net/loopback_stream.h"
#include "platform/thread/main_thread.h"
#include "telnet/telnet.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::uint64_t kStreamBytes = 256ull << 20;
constexpr int kRuns = 3;
constexpr int kSilentSeconds = 10;

double Seconds(TClock::duration D) { return std::chrono::duration<double>(D).count(); }

// The same stream read by one thread with blocking recv() of 32768 bytes, nothing else.
double PlainRecvSeconds() {
  TLoopbackStream peer(kStreamBytes);
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(peer.Port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto start = TClock::now();
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  std::vector<char> buf(kRecvBufferSize);
  std::uint64_t got = 0;
  for (;;) {
    ssize_t n = ::recv(s, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  double t = Seconds(TClock::now() - start);
  ::close(s);
  if (got != kStreamBytes) std::abort();
  return t;
}

// The stream through TTelnet: reader thread, parser, hand-over, OnDataAvailable on this thread.
double TelnetSeconds(std::size_t& Chunks) {
  TLoopbackStream peer(kStreamBytes);
  TTelnet telnet;
  telnet.Host = "127.0.0.1";
  telnet.Port = peer.Port();
  std::uint64_t got = 0;
  bool closed = false;
  Chunks = 0;
  telnet.OnDataAvailable = [&](TComponent&, const std::string& Buffer) {
    got += Buffer.size();
    ++Chunks;
  };
  telnet.OnDisconnected = [&](TComponent&) { closed = true; };
  auto start = TClock::now();
  telnet.OpenConnection(2000);
  while (!closed || got < kStreamBytes) mainthread::WaitAndRunPendingCalls(std::chrono::seconds(10));
  double t = Seconds(TClock::now() - start);
  telnet.CloseConnection();
  if (got != kStreamBytes) std::abort();
  return t;
}

double ProcessCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  mainthread::MarkMainThread();

  double bestPlain = 1e9, bestTelnet = 1e9;
  std::size_t chunks = 0;
  for (int i = 0; i < kRuns; ++i) {
    bestPlain = std::min(bestPlain, PlainRecvSeconds());
    bestTelnet = std::min(bestTelnet, TelnetSeconds(chunks));
  }
  double miB = static_cast<double>(kStreamBytes) / (1 << 20);
  std::printf("plain recv loop:      %8.1f MiB/s (best of %d)\n", miB / bestPlain, kRuns);
  std::printf("TTelnet to main:      %8.1f MiB/s (best of %d, %zu deliveries)\n", miB / bestTelnet,
              kRuns, chunks);
  std::printf("ratio:                %8.2fx\n", bestPlain / bestTelnet);

  {
    TLoopbackStream silent(0);
    TTelnet telnet;
    telnet.Host = "127.0.0.1";
    telnet.Port = silent.Port();
    telnet.OnDataAvailable = [](TComponent&, const std::string&) {};
    telnet.OpenConnection(2000);
    // Let the reader start and block first: the figure is the silence, not the start-up.
    mainthread::WaitAndRunPendingCalls(std::chrono::milliseconds(200));
    double before = ProcessCpuSeconds();
    auto start = TClock::now();
    // The main thread sleeps in the call queue as a front end sleeps in its event loop.
    while (TClock::now() - start < std::chrono::seconds(kSilentSeconds))
      mainthread::WaitAndRunPendingCalls(std::chrono::seconds(kSilentSeconds));
    double cpu = ProcessCpuSeconds() - before;
    std::printf("silent %d s:          %8.3f ms processor time (whole process)\n", kSilentSeconds,
                cpu * 1000);
    telnet.CloseConnection();
  }
  return 0;
}
