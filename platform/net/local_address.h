// This computer's IPv4 address as text, for the banner, its IPv4 interfaces, and the lookup of
// the player's name: the system calls behind them are a table, so that tests can make each of
// them fail or put their own networks and names in place. Main thread, but for LookupIPv4.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One IPv4 address of one of this computer's interfaces, host byte order. Gateway: the
// interface holds a default route, which is where the LAN with the player usually is.
struct TIPv4Interface {
  std::uint32_t Address;
  std::uint32_t Mask;
  bool Up;
  bool Loopback;
  bool Gateway = false;
};

struct TResolverCalls {
  std::function<bool()> Startup;                     // start this use of the socket library
  std::function<bool(char* Buffer, int Size)> HostName;
  std::function<std::optional<std::array<std::uint8_t, 4>>(const char* Name)> FirstIPv4;
  std::function<std::string(std::array<std::uint8_t, 4>)> ToText;
  std::function<void()> Cleanup;                     // end this use of the socket library
  // Every IPv4 address of every interface with its mask; empty when they cannot be listed.
  std::function<std::vector<TIPv4Interface>()> Interfaces;
  // The player's name as an IPv4 address (host order): 0, or an error code for net::ErrorText.
  // Runs on a thread of its own (see TTcpConnection::Lookup); empty: the system's resolver.
  std::function<int(const std::string& Name, std::uint32_t& Address)> LookupIPv4;
};

// Winsock 1.1 on Windows (WSAStartup 0x0101, gethostname, gethostbyname, inet_ntoa, WSACleanup)
// and GetAdaptersAddresses; elsewhere no start-up, the resolver's first IPv4 address of the host
// name, and getifaddrs.
const TResolverCalls& SystemResolverCalls();

// The banner's address, dotted; empty when there is none.
// Windows: the first address the resolver lists for the host name.
// Elsewhere: this computer's network address, never loopback: the first address of an interface
// that is up and not loopback, or the resolver's answer for the host name where it is the address
// of such an interface (a host name mapped to 127.0.1.1 is common there).
// Start-up and clean-up pair on every path: one clean-up after a successful start-up only.
std::string LocalIPv4Address(const TResolverCalls& Calls);
