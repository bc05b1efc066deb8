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
  std::string out;
  unsigned random = 12345;
  while (out.size() < Size) {
    random = random * 1103515245 + 12345;
    const unsigned pick = (random >> 16) % 100;
    if (pick < 3) {
      out += "\r\n";
    } else if (pick < 15) {
      out += static_cast<char>(0xC0 + (random >> 8) % 63);  // CP1251 letters, 0xC0 to 0xFE
    } else {
      out += static_cast<char>(' ' + (random >> 8) % 95);
    }
  }
  out.resize(Size);
  return out;
}

// The same text with one data byte in a hundred a 255, sent doubled as IAC IAC.
std::string TextWithDoubledIac(std::size_t Size) {
  const std::string text = PlainText(Size);
  std::string out;
  for (std::size_t i = 0; out.size() < Size; ++i) {
    if (i % 100 == 99) {
      out += static_cast<char>(kIac);
      out += static_cast<char>(kIac);
    } else {
      out += text[i];
    }
  }
  out.resize(Size);
  return out;
}

// What a chatty server sends: every kind of negotiation, the terminal-type request and a prompt,
// over and over; about five in six bytes are command bytes.
std::string NegotiationHeavy(std::size_t Size) {
  const unsigned char block[] = {
      kIac, kDo,   24, kIac, kWill, 1,  kIac, kDo,   31, kIac, kWill, 3, kIac, kWont, 1,
      kIac, kDont, 1,  kIac, kDo,   1,  kIac, kWill, 25, kIac, kDont, 24,
      kIac, kSb,   24, 1,    kIac,  kSe};
  std::string out;
  while (out.size() < Size) {
    out.append(reinterpret_cast<const char*>(block), sizeof block);
    out += "login: ";
  }
  out.resize(Size);
  return out;
}

void ParseWithOurs(benchmark::State& State, const std::string& Stream) {
  TComponent owner;
  TTelnetParser parser(owner, [](std::string_view) {});
  parser.Terminal = "VT100";
  for (auto _ : State) {
    for (std::size_t at = 0; at < Stream.size(); at += kReadSize) {
      std::string text = parser.ProcessReceived(std::string_view(Stream).substr(at, kReadSize));
      benchmark::DoNotOptimize(text.data());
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
  std::unique_ptr<telnet_t, decltype(&telnet_free)> telnet(
      telnet_init(kOptions, IgnoreEvent, 0, nullptr), telnet_free);
  for (auto _ : State) {
    for (std::size_t at = 0; at < Stream.size(); at += kReadSize) {
      telnet_recv(telnet.get(), Stream.data() + at, std::min(kReadSize, Stream.size() - at));
    }
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Stream.size()));
}

// Copies each read as it stands, into a buffer of one read, the way the parser returns its text.
void CopyWithMemcpy(benchmark::State& State, const std::string& Stream) {
  std::vector<char> target(kReadSize);
  for (auto _ : State) {
    for (std::size_t at = 0; at < Stream.size(); at += kReadSize) {
      std::memcpy(target.data(), Stream.data() + at, std::min(kReadSize, Stream.size() - at));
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
    for (const Run& r : Runs) {
      if (r.aggregate_name == "median") {
        BytesPerSecond[r.run_name.function_name] = r.counters.at("bytes_per_second").value;
      }
    }
  }
  std::map<std::string, double> BytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<std::string, std::string>> streams = {
      {"plain", PlainText(kStreamSize)},
      {"iac-iac-1pct", TextWithDoubledIac(kStreamSize)},
      {"negotiation", NegotiationHeavy(kStreamSize)},
  };
  for (const auto& [Name, Stream] : streams) {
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
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-14s %12s %12s %12s %18s %16s\n", "stream", "parser MB/s", "libtelnet",
              "memcpy", "parser/libtelnet", "parser/memcpy");
  for (const auto& [Name, Stream] : streams) {
    const double ours = reporter.BytesPerSecond["parser/" + Name];
    const double theirs = reporter.BytesPerSecond["libtelnet/" + Name];
    const double copy = reporter.BytesPerSecond["memcpy/" + Name];
    if (ours == 0 || theirs == 0 || copy == 0) continue;  // filtered out
    std::printf("%-14s %12.0f %12.0f %12.0f %17.1fx %16.2f\n", Name.c_str(), ours / 1e6,
                theirs / 1e6, copy / 1e6, ours / theirs, ours / copy);
  }
  return 0;
}
