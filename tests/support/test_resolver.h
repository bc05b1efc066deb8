// Resolver calls for tests that never touch the system's, so that no test sends a name query:
// the host name "test-host" is 10.1.2.3 (or every lookup fails), and this computer's interfaces
// are the list given, by default loopback and 10.1.2.3's network. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/local_address.h"

namespace testresolver {

// 127.0.0.1/8 on lo, as every computer has it.
inline constexpr TIPv4Interface kLoopback{0x7F000001, 0xFF000000, true, true};
// 10.1.2.3/8, up: the address the host name resolves to, on a network of this computer.
inline constexpr TIPv4Interface kNetwork{0x0A010203, 0xFF000000, true, false};
// What the banner shows for these calls, on Windows (the resolver's answer) and elsewhere (the
// interface's address) alike.
inline constexpr std::string_view kAddress = "10.1.2.3";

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
  return calls;
}

// Every lookup fails and no network but loopback is up: the banner's address stays empty.
inline TResolverCalls Failing() { return Calls(false, {kLoopback}); }

}  // namespace testresolver
