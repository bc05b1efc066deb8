// This computer's IPv4 address as text, for the banner: the system calls behind it are a table,
// so that tests can make each of them fail. Main thread, while the window is created.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One IPv4 address of this computer's network interfaces, host byte order.
struct TIPv4Interface {
  std::uint32_t Address;
  std::uint32_t Mask;
  bool Up;
  bool Loopback;
};

struct TResolverCalls {
  std::function<bool()> Startup;                     // start this use of the socket library
  std::function<bool(char* Buffer, int Size)> HostName;
  std::function<std::optional<std::array<std::uint8_t, 4>>(const char* Name)> FirstIPv4;
  std::function<std::string(std::array<std::uint8_t, 4>)> ToText;
  std::function<void()> Cleanup;                     // end this use of the socket library
  std::function<std::vector<TIPv4Interface>()> Interfaces;  // every IPv4 address of every interface
};

// Winsock 1.1 on Windows (WSAStartup 0x0101, gethostname, gethostbyname, inet_ntoa, WSACleanup);
// elsewhere no start-up, and the resolver's first IPv4 address of the host name.
const TResolverCalls& SystemResolverCalls();

// The first address the resolver lists for the host name, dotted; empty on every failure.
// Start-up and clean-up pair on every path: one clean-up after a successful start-up only.
std::string LocalIPv4Address(const TResolverCalls& Calls);
