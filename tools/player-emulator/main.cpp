// player-emulator: serves the player's Telnet dialogue on a loopback address and prints what
// the client sent, escaped, one line per client line or Telnet command. Main thread only.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/player-emulator/player_emulator.h"

namespace {

constexpr std::string_view kUsage =
    "usage: player-emulator [--address 127.0.0.N] [--port 23] [--fault NAME] [--password P]\n"
    "                       [--sessions N] [--no-terminal-type] [--test-lan]\n"
    "  --test-lan also lets --address be one in 192.0.2.0/24 or 198.51.100.0/24, for a test's\n"
    "  own network namespaces.\n"
    "  --sessions 0 serves until interrupted; the default is 1.\n"
    "  faults: none wrong-password close-after-login reset-mid-script silence split-prompt\n"
    "          byte-per-write flood cp1251-output last-login last-login-with-prompt\n"
    "          lsmod-missing-one lsmod-none lsmod-lookalikes lsmod-split password-in-banner\n"
    "          echo root-without-password negotiation-storm drip close-after-lsmod\n";

int Usage(std::string_view Problem) {
  std::cerr << "player-emulator: " << Problem << "\n" << kUsage;
  return 2;
}

bool ParseInt(const std::string& Text, int& Value) {
  try {
    std::size_t End = 0;
    Value = std::stoi(Text, &End);
    return End == Text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  emu::TPlayerOptions Options;
  // The program prints what the client sends as it comes and never reads the record back, so a
  // --sessions 0 run must not keep it growing.
  Options.KeepRecord = false;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--help" || Arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (Arg == "--test-lan") {
      Options.AllowTestLan = true;
      continue;
    }
    if (Arg == "--no-terminal-type") {
      Options.AskTerminalType = false;
      continue;
    }
    if (I + 1 >= argc) return Usage("missing value after " + std::string(Arg));
    const std::string Value = argv[++I];
    if (Arg == "--address") {
      Options.Address = Value;
    } else if (Arg == "--port") {
      if (!ParseInt(Value, Options.Port)) return Usage("bad port " + Value);
    } else if (Arg == "--fault") {
      const auto Fault = emu::FaultFromName(Value);
      if (!Fault) return Usage("unknown fault " + Value);
      Options.Fault = *Fault;
    } else if (Arg == "--password") {
      Options.Password = Value;
    } else if (Arg == "--sessions") {
      if (!ParseInt(Value, Options.Sessions) || Options.Sessions < 0)
        return Usage("bad session count " + Value);
    } else {
      return Usage("unknown option " + std::string(Arg));
    }
  }
  try {
    emu::TPlayerEmulator Player(Options);
    // Printed from the serving thread; the main thread only waits.
    Player.OnClientUnit = [](std::string_view Raw) {
      std::cout << emu::Escaped(Raw) << std::endl;
    };
    Player.OnClientDropped = [](std::string_view Why) { std::cout << Why << std::endl; };
    Player.Start();
    std::cerr << "player-emulator: listening on " << Options.Address << ":" << Player.BoundPort()
              << ", fault " << emu::FaultName(Options.Fault) << "\n";
    const int Wanted = Options.Sessions == 0 ? 1 << 30 : Options.Sessions;
    while (!Player.WaitForSessions(Wanted, std::chrono::hours(24))) {
    }
    Player.Stop();
    return 0;
  } catch (const std::exception& Error) {
    std::cerr << Error.what() << "\n";
    return 1;
  }
}
