// The password's mask on the player's text: one 64 KiB text (the most the session keeps between
// two answers) masked as the log shows it, on three kinds of text; and the halving of it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/player_text.h"

namespace {

constexpr std::size_t kTextSize = 64 * 1024;
constexpr std::string_view kPassword = "s3cr3t-PW";
constexpr std::string_view kMask = "*****";

// Shell output with CP1251 letters, a colour now and then, lines ended by CR LF.
std::string PlainText() {
  std::string out;
  unsigned random = 12345;
  while (out.size() < kTextSize) {
    random = random * 1103515245 + 12345;
    const unsigned pick = (random >> 16) % 100;
    if (pick < 3) out += "\r\n";
    else if (pick < 4) out += "\x1B[0m";
    else if (pick < 15) out += static_cast<char>(0xC0 + (random >> 8) % 63);
    else out += static_cast<char>(' ' + (random >> 8) % 95);
  }
  return out;
}

// The password's letters over and over, half of its starts finished: every place a start.
std::string Echoes() {
  std::string out;
  while (out.size() < kTextSize) out += "s3cr3t-PW s3cr3 ";
  return out;
}

// A player that redraws one line with cursor moves and backspaces, over and over.
std::string Redraws() {
  std::string out;
  while (out.size() < kTextSize) out += "\rs3cr3\x1B[2Dr3t-PW\x08\x08\x08xyz\x1B[K\x1B[1;5H";
  return out;
}

void Mask(benchmark::State& state, std::string text) {
  for (auto _ : state) benchmark::DoNotOptimize(Masked(text, kPassword, kMask, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Halve(benchmark::State& state, std::string text) {
  for (auto _ : state) benchmark::DoNotOptimize(HalvedOutsideSecret(text, text.size() / 2, kPassword));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(Mask, plain, PlainText());
BENCHMARK_CAPTURE(Mask, echoes, Echoes());
BENCHMARK_CAPTURE(Mask, redraws, Redraws());
BENCHMARK_CAPTURE(Halve, plain, PlainText());
BENCHMARK_CAPTURE(Halve, echoes, Echoes());

}  // namespace

BENCHMARK_MAIN();
