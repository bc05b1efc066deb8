// Resolver calls for tests that never touch the system's, so that no test sends a name query:
// the host name "test-host" is 10.1.2.3 (or every lookup fails), this computer's interfaces
// are the list given, by default loopback and 10.1.2.3's network, and of the player's names
// kPlayerName is kPlayerAddress, kStuckName is never answered and every other is unknown.
// Any thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/local_address.h"
#include "platform/net/socket.h"

namespace testresolver {

// 127.0.0.1/8 on lo, as every computer has it.
inline constexpr TIPv4Interface kLoopback{0x7F000001, 0xFF000000, true, true};
// 10.1.2.3/8, up: the address the host name resolves to, on a network of this computer.
inline constexpr TIPv4Interface kNetwork{0x0A010203, 0xFF000000, true, false};
// What the banner shows for these calls, on Windows (the resolver's answer) and elsewhere (the
// interface's address) alike.
inline constexpr std::string_view kAddress = "10.1.2.3";

// The player's names: one that is found (a loopback address no other test uses), and one whose
// lookup never returns, as a resolver that gets no answer from its server.
inline constexpr std::string_view kPlayerName = "player.test";
inline constexpr std::string_view kPlayerAddress = "127.0.9.1";
inline constexpr std::uint32_t kPlayerAddressValue = 0x7F000901;
inline constexpr std::string_view kStuckName = "stuck.test";

// Blocks the calling thread for good. The gate is never destroyed, since threads still wait in
// it when the process ends.
inline void NeverAnswer() {
  struct TGate {
    std::mutex Mutex;
    std::condition_variable Never;
  };
  static TGate* const gate = new TGate;
  std::unique_lock lock(gate->Mutex);
  gate->Never.wait(lock, [] { return false; });
}

inline int LookupPlayer(const std::string& name, std::uint32_t& address) {
  if (name == kStuckName) NeverAnswer();
  if (name != kPlayerName) return net::HostNotFoundCode();
  address = kPlayerAddressValue;
  return 0;
}

inline TResolverCalls Calls(bool found = true, std::vector<TIPv4Interface> interfaces = {kLoopback, kNetwork}) {
  TResolverCalls calls;
  calls.Startup = [] { return true; };
  calls.HostName = [](char* buffer, int size) {
    std::snprintf(buffer, std::size_t(size), "test-host");
    return true;
  };
  calls.FirstIPv4 = [found](const char*) -> std::optional<std::array<std::uint8_t, 4>> {
    if (!found) return std::nullopt;
    return std::array<std::uint8_t, 4>{10, 1, 2, 3};
  };
  calls.ToText = [](std::array<std::uint8_t, 4> a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
  };
  calls.Cleanup = [] {};
  calls.Interfaces = [interfaces] { return interfaces; };
  calls.LookupIPv4 = LookupPlayer;
  return calls;
}

// Every lookup fails and no network but loopback is up: the banner's address stays empty.
inline TResolverCalls Failing() { return Calls(false, {kLoopback}); }

}  // namespace testresolver
