// The networks the search for players covers, taken from this computer's IPv4 interfaces, and the
// addresses it tries in each. Pure computations over an interface list; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/dotted_address.h"  // DottedAddress, PrefixLength, MaskOfPrefix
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
// bridges, VPNs) is searched on those with a default gateway first, which is where the LAN is.
inline constexpr std::size_t kMaxSearchNetworks = 4;
// The widest network searched whole; a wider one is searched on the /24 around this computer's
// address, since a player sits next to the computer that restarts it and 65534 connects would
// flood the network.
inline constexpr int kWidestSearchPrefix = 24;

// The networks of every interface that is up, not loopback (nor in 127.0.0.0/8) and not
// link-local (169.254.0.0/16, where no player is set up): those of interfaces with a default
// gateway first, then the others, each group in the order listed. Each is the interface's own
// network when its prefix (PrefixLength) is /24 or longer, else the /24 that holds its address;
// a network inside another one is searched as part of it, so every address is in one network
// only; at most kMaxSearchNetworks. A /32 has nobody else and is left out. Own holds every
// address of this computer inside the network. LeftOut, when given, gets the count of networks
// that did not fit.
std::vector<TIPv4Network> SearchNetworks(const std::vector<TIPv4Interface>& Interfaces,
                                         std::size_t* LeftOut = nullptr);

// Every address of Network in ascending order, but the network address, the broadcast address
// and this computer's own; of a /31 both addresses (it has no network nor broadcast address),
// but ours.
std::vector<std::uint32_t> SearchAddresses(const TIPv4Network& Network);

// "192.0.2.0/24".
std::string DottedNetwork(const TIPv4Network& Network);
