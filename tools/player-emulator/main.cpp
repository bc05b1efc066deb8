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
    "usage: player-emulator [--address 127.0.0.N] [--port 23] [--fault NAME] [--tool NAME]\n"
    "                       [--password P] [--sessions N] [--no-terminal-type] [--test-lan]\n"
    "  --test-lan also lets --address be one in 192.0.2.0/24 or 198.51.100.0/24, for a test's\n"
    "  own network namespaces.\n"
    "  --sessions 0 serves until interrupted; the default is 1.\n"
    "  faults: none wrong-password close-after-login reset-mid-script silence split-prompt\n"
    "          byte-per-write flood cp1251-output last-login last-login-with-prompt\n"
    "          lsmod-missing-one lsmod-none lsmod-lookalikes lsmod-split password-in-banner\n"
    "          echo root-without-password negotiation-storm drip close-after-lsmod\n"
    "          prompt-osc prompt-charset modules-busy one-module-busy taint-warnings\n"
    "          not-loaded-before login-incorrect-close reset-after-rmmod-once reset-after-rmmod\n"
    "          unload-then-reset-once rmmod-missing long-answer\n"
    "  tools (how rmmod and insmod word their answers; the modules' state is kept across\n"
    "  connections): modutils (the default) busybox-old busybox-new kmod kmod-old\n";

int Usage(std::string_view Problem) {
  std::cerr << "player-emulator: " << Problem << "\n" << kUsage;
  return 2;
}

bool ParseInt(const std::string& Text, int& Value) {
  try {
    std::size_t end = 0;
    Value = std::stoi(Text, &end);
    return end == Text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  emu::TPlayerOptions options;
  // The program prints what the client sends as it comes and never reads the record back, so a
  // --sessions 0 run must not keep it growing.
  options.KeepRecord = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--test-lan") {
      options.AllowTestLan = true;
      continue;
    }
    if (arg == "--no-terminal-type") {
      options.AskTerminalType = false;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value after " + std::string(arg));
    const std::string value = argv[++i];
    if (arg == "--address") {
      options.Address = value;
    } else if (arg == "--port") {
      if (!ParseInt(value, options.Port)) return Usage("bad port " + value);
    } else if (arg == "--fault") {
      const auto fault = emu::FaultFromName(value);
      if (!fault) return Usage("unknown fault " + value);
      options.Fault = *fault;
    } else if (arg == "--tool") {
      const auto tool = emu::ToolFromName(value);
      if (!tool) return Usage("unknown tool " + value);
      options.Tool = *tool;
    } else if (arg == "--password") {
      options.Password = value;
    } else if (arg == "--sessions") {
      if (!ParseInt(value, options.Sessions) || options.Sessions < 0)
        return Usage("bad session count " + value);
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  try {
    emu::TPlayerEmulator player(options);
    // Printed from the connections' threads, one unit at a time; the main thread only waits.
    player.OnClientUnit = [](std::string_view Raw) {
      std::cout << emu::Escaped(Raw) << std::endl;
    };
    player.OnClientDropped = [](std::string_view Why) { std::cout << Why << std::endl; };
    player.Start();
    std::cerr << "player-emulator: listening on " << options.Address << ":" << player.BoundPort()
              << ", fault " << emu::FaultName(options.Fault) << ", tool " << emu::ToolName(options.Tool) << "\n";
    const int wanted = options.Sessions == 0 ? 1 << 30 : options.Sessions;
    while (!player.WaitForSessions(wanted, std::chrono::hours(24))) {
    }
    player.Stop();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
