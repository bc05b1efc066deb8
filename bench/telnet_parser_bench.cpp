// Throughput of the receive parser against libtelnet's receive and against memcpy, on three 1 MiB
// streams read in 32768-byte chunks as the reader thread reads them; prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <libtelnet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "telnet/telnet_parser.h"

namespace {

constexpr std::size_t kStreamSize = 1 << 20;
constexpr std::size_t kReadSize = 32768;  // the connection's receive buffer
constexpr int kRepetitions = 9;

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;

// Shell output with CP1251 letters, lines ended by CR LF; no byte 255.
std::string PlainText(std::size_t Size) {
  std::string Out;
  unsigned Random = 12345;
  while (Out.size() < Size) {
    Random = Random * 1103515245 + 12345;
    const unsigned Pick = (Random >> 16) % 100;
    if (Pick < 3) {
      Out += "\r\n";
    } else if (Pick < 15) {
      Out += static_cast<char>(0xC0 + (Random >> 8) % 63);  // CP1251 letters, 0xC0 to 0xFE
    } else {
      Out += static_cast<char>(' ' + (Random >> 8) % 95);
    }
  }
  Out.resize(Size);
  return Out;
}

// The same text with one data byte in a hundred a 255, sent doubled as IAC IAC.
std::string TextWithDoubledIac(std::size_t Size) {
  const std::string Text = PlainText(Size);
  std::string Out;
  for (std::size_t I = 0; Out.size() < Size; ++I) {
    if (I % 100 == 99) {
      Out += static_cast<char>(kIac);
      Out += static_cast<char>(kIac);
    } else {
      Out += Text[I];
    }
  }
  Out.resize(Size);
  return Out;
}

// What a chatty server sends: every kind of negotiation, the terminal-type request and a prompt,
// over and over; about five in six bytes are command bytes.
std::string NegotiationHeavy(std::size_t Size) {
  const unsigned char Block[] = {
      kIac, kDo,   24, kIac, kWill, 1,  kIac, kDo,   31, kIac, kWill, 3, kIac, kWont, 1,
      kIac, kDont, 1,  kIac, kDo,   1,  kIac, kWill, 25, kIac, kDont, 24,
      kIac, kSb,   24, 1,    kIac,  kSe};
  std::string Out;
  while (Out.size() < Size) {
    Out.append(reinterpret_cast<const char*>(Block), sizeof Block);
    Out += "login: ";
  }
  Out.resize(Size);
  return Out;
}

void ParseWithOurs(benchmark::State& State, const std::string& Stream) {
  TComponent Owner;
  TTelnetParser Parser(Owner, [](std::string_view) {});
  Parser.Terminal = "VT100";
  for (auto _ : State) {
    for (std::size_t At = 0; At < Stream.size(); At += kReadSize) {
      std::string Text = Parser.ProcessReceived(std::string_view(Stream).substr(At, kReadSize));
      benchmark::DoNotOptimize(Text.data());
    }
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Stream.size()));
}

void IgnoreEvent(telnet_t*, telnet_event_t*, void*) {}

void ParseWithLibtelnet(benchmark::State& State, const std::string& Stream) {
  // Accept what our client accepts: the server's ECHO and END-OF-RECORD, our ECHO and TTYPE.
  static const telnet_telopt_t kOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DO},
                                             {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
                                             {TELNET_TELOPT_EOR, TELNET_WONT, TELNET_DO},
                                             {-1, 0, 0}};
  std::unique_ptr<telnet_t, decltype(&telnet_free)> Telnet(
      telnet_init(kOptions, IgnoreEvent, 0, nullptr), telnet_free);
  for (auto _ : State) {
    for (std::size_t At = 0; At < Stream.size(); At += kReadSize) {
      telnet_recv(Telnet.get(), Stream.data() + At, std::min(kReadSize, Stream.size() - At));
    }
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Stream.size()));
}

// Copies each read as it stands, into a buffer of one read, the way the parser returns its text.
void CopyWithMemcpy(benchmark::State& State, const std::string& Stream) {
  std::vector<char> Target(kReadSize);
  for (auto _ : State) {
    for (std::size_t At = 0; At < Stream.size(); At += kReadSize) {
      std::memcpy(Target.data(), Stream.data() + At, std::min(kReadSize, Stream.size() - At));
      benchmark::ClobberMemory();
    }
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Stream.size()));
}

// Shows the usual table and keeps the median throughput of each benchmark for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.aggregate_name == "median") {
        BytesPerSecond[R.run_name.function_name] = R.counters.at("bytes_per_second").value;
      }
    }
  }
  std::map<std::string, double> BytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<std::string, std::string>> Streams = {
      {"plain", PlainText(kStreamSize)},
      {"iac-iac-1pct", TextWithDoubledIac(kStreamSize)},
      {"negotiation", NegotiationHeavy(kStreamSize)},
  };
  for (const auto& [Name, Stream] : Streams) {
    for (auto [Who, Run] : {std::pair{"parser", &ParseWithOurs},
                            std::pair{"libtelnet", &ParseWithLibtelnet},
                            std::pair{"memcpy", &CopyWithMemcpy}}) {
      benchmark::RegisterBenchmark((std::string(Who) + "/" + Name).c_str(), Run, Stream)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // Repetitions of the nine benchmarks are interleaved at random, so a change in the machine's
  // load during the run falls on all of them alike; flags given on the command line come later
  // and win.
  std::vector<char*> Args(argv, argv + argc);
  char Interleave[] = "--benchmark_enable_random_interleaving=true";
  Args.insert(Args.begin() + 1, Interleave);
  int ArgCount = static_cast<int>(Args.size());
  benchmark::Initialize(&ArgCount, Args.data());
  if (benchmark::ReportUnrecognizedArguments(ArgCount, Args.data())) return 1;
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();

  std::printf("\n%-14s %12s %12s %12s %18s %16s\n", "stream", "parser MB/s", "libtelnet",
              "memcpy", "parser/libtelnet", "parser/memcpy");
  for (const auto& [Name, Stream] : Streams) {
    const double Ours = Reporter.BytesPerSecond["parser/" + Name];
    const double Theirs = Reporter.BytesPerSecond["libtelnet/" + Name];
    const double Copy = Reporter.BytesPerSecond["memcpy/" + Name];
    if (Ours == 0 || Theirs == 0 || Copy == 0) continue;  // filtered out
    std::printf("%-14s %12.0f %12.0f %12.0f %17.1fx %16.2f\n", Name.c_str(), Ours / 1e6,
                Theirs / 1e6, Copy / 1e6, Ours / Theirs, Ours / Copy);
  }
  return 0;
}
