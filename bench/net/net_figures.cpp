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
  TLoopbackStream Peer(kStreamBytes);
  int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<std::uint16_t>(Peer.Port()));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto Start = TClock::now();
  if (::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) std::abort();
  std::vector<char> Buf(kRecvBufferSize);
  std::uint64_t Got = 0;
  for (;;) {
    ssize_t N = ::recv(S, Buf.data(), Buf.size(), 0);
    if (N <= 0) break;
    Got += static_cast<std::uint64_t>(N);
  }
  double T = Seconds(TClock::now() - Start);
  ::close(S);
  if (Got != kStreamBytes) std::abort();
  return T;
}

// The stream through TTelnet: reader thread, parser, hand-over, OnDataAvailable on this thread.
double TelnetSeconds(std::size_t& Chunks) {
  TLoopbackStream Peer(kStreamBytes);
  TTelnet Telnet;
  Telnet.Host = "127.0.0.1";
  Telnet.Port = Peer.Port();
  std::uint64_t Got = 0;
  bool Closed = false;
  Chunks = 0;
  Telnet.OnDataAvailable = [&](TComponent&, const std::string& Buffer) {
    Got += Buffer.size();
    ++Chunks;
  };
  Telnet.OnDisconnected = [&](TComponent&) { Closed = true; };
  auto Start = TClock::now();
  Telnet.OpenConnection(2000);
  while (!Closed || Got < kStreamBytes) mainthread::WaitAndRunPendingCalls(std::chrono::seconds(10));
  double T = Seconds(TClock::now() - Start);
  Telnet.CloseConnection();
  if (Got != kStreamBytes) std::abort();
  return T;
}

double ProcessCpuSeconds() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  mainthread::MarkMainThread();

  double BestPlain = 1e9, BestTelnet = 1e9;
  std::size_t Chunks = 0;
  for (int I = 0; I < kRuns; ++I) {
    BestPlain = std::min(BestPlain, PlainRecvSeconds());
    BestTelnet = std::min(BestTelnet, TelnetSeconds(Chunks));
  }
  double MiB = static_cast<double>(kStreamBytes) / (1 << 20);
  std::printf("plain recv loop:      %8.1f MiB/s (best of %d)\n", MiB / BestPlain, kRuns);
  std::printf("TTelnet to main:      %8.1f MiB/s (best of %d, %zu deliveries)\n", MiB / BestTelnet,
              kRuns, Chunks);
  std::printf("ratio:                %8.2fx\n", BestPlain / BestTelnet);

  {
    TLoopbackStream Silent(0);
    TTelnet Telnet;
    Telnet.Host = "127.0.0.1";
    Telnet.Port = Silent.Port();
    Telnet.OnDataAvailable = [](TComponent&, const std::string&) {};
    Telnet.OpenConnection(2000);
    // Let the reader start and block first: the figure is the silence, not the start-up.
    mainthread::WaitAndRunPendingCalls(std::chrono::milliseconds(200));
    double Before = ProcessCpuSeconds();
    auto Start = TClock::now();
    // The main thread sleeps in the call queue as a front end sleeps in its event loop.
    while (TClock::now() - Start < std::chrono::seconds(kSilentSeconds))
      mainthread::WaitAndRunPendingCalls(std::chrono::seconds(kSilentSeconds));
    double Cpu = ProcessCpuSeconds() - Before;
    std::printf("silent %d s:          %8.3f ms processor time (whole process)\n", kSilentSeconds,
                Cpu * 1000);
    Telnet.CloseConnection();
  }
  return 0;
}
