// The networks the search for players covers, taken from this computer's IPv4 interfaces, and the
// addresses it tries in each. Pure computations over an interface list; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/local_address.h"

// One network to search: its address and prefix length (host byte order), and every address of
// this computer that lies in it.
struct TIPv4Network {
  std::uint32_t Network = 0;
  int Prefix = 0;
  std::vector<std::uint32_t> Own;

  bool operator==(const TIPv4Network&) const = default;
};

// The most networks searched at once: a computer with more (virtual machines' and containers'
// bridges, VPNs) is searched on the first ones its system lists, which is where the LAN usually is.
inline constexpr std::size_t kMaxSearchNetworks = 4;
// The widest network searched whole; a wider one is searched on the /24 around this computer's
// address, since a player sits next to the computer that restarts it and 65534 connects would
// flood the network.
inline constexpr int kWidestSearchPrefix = 24;

// The networks of every interface that is up and not loopback (nor in 127.0.0.0/8), in the
// order listed: the interface's own network when its prefix is /24 or longer, else the /24 that
// holds its address; each network once, at most kMaxSearchNetworks. A network that holds no
// address but its own, its network address and its broadcast address (/31, /32) is left out.
std::vector<TIPv4Network> SearchNetworks(const std::vector<TIPv4Interface>& Interfaces);

// Every address of Network in ascending order, but the network address, the broadcast address
// and this computer's own.
std::vector<std::uint32_t> SearchAddresses(const TIPv4Network& Network);

// "192.0.2.77", and "192.0.2.0/24".
std::string DottedAddress(std::uint32_t Address);
std::string DottedNetwork(const TIPv4Network& Network);
