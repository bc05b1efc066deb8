// Resolver calls for tests that never touch the system's: the host name "test-host" is 10.1.2.3
// (or every lookup fails), and this computer's interfaces are the list given. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/local_address.h"

namespace testresolver {

// 127.0.0.1/8 on lo, as every computer has it.
inline constexpr TIPv4Interface kLoopback{0x7F000001, 0xFF000000, true, true};

inline TResolverCalls Calls(bool found = true, std::vector<TIPv4Interface> interfaces = {kLoopback}) {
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

}  // namespace testresolver
