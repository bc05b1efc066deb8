// The search's networks and addresses: pure computations over an interface list. Any thread.
#include "platform/net/local_networks.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kLoopbackNet = 0x7F000000u;  // 127.0.0.0/8
constexpr std::uint32_t kLoopbackMask = 0xFF000000u;
constexpr std::uint32_t kLinkLocalNet = 0xA9FE0000u;  // 169.254.0.0/16
constexpr std::uint32_t kLinkLocalMask = 0xFFFF0000u;

}  // namespace

std::vector<TIPv4Network> SearchNetworks(const std::vector<TIPv4Interface>& Interfaces, std::size_t* LeftOut) {
  std::vector<TIPv4Interface> usable;
  for (const TIPv4Interface& i : Interfaces)
    if (i.Up && !i.Loopback && (i.Address & kLoopbackMask) != kLoopbackNet &&
        (i.Address & kLinkLocalMask) != kLinkLocalNet)
      usable.push_back(i);
  std::stable_partition(usable.begin(), usable.end(), [](const TIPv4Interface& i) { return i.Gateway; });

  auto inside = [](std::uint32_t Address, const TIPv4Network& n) {
    return (Address & MaskOfPrefix(n.Prefix)) == n.Network;
  };
  std::vector<TIPv4Network> networks;
  std::vector<TIPv4Network> left;
  for (const TIPv4Interface& i : usable) {
    const int prefix = std::max(PrefixLength(i.Mask), kWidestSearchPrefix);
    if (prefix == 32) continue;  // no other host to try
    const TIPv4Network candidate{i.Address & MaskOfPrefix(prefix), prefix, {}};
    // Aligned networks are either apart or one inside the other: a wider one takes the place
    // of the first it holds and absorbs the rest.
    if (std::any_of(networks.begin(), networks.end(),
                    [&](const TIPv4Network& n) { return n.Prefix <= prefix && inside(candidate.Network, n); }))
      continue;
    auto held = [&](const TIPv4Network& n) { return n.Prefix > prefix && inside(n.Network, candidate); };
    const auto first = std::find_if(networks.begin(), networks.end(), held);
    if (first != networks.end()) {
      *first = candidate;
      networks.erase(std::remove_if(first + 1, networks.end(), held), networks.end());
      continue;
    }
    if (networks.size() < kMaxSearchNetworks) {
      networks.push_back(candidate);
    } else if (std::none_of(left.begin(), left.end(), [&](const TIPv4Network& n) {
                 return inside(candidate.Network, n) || inside(n.Network, candidate);
               })) {
      left.push_back(candidate);
    }
  }
  // Our own addresses, of every interface, are never dialled.
  for (TIPv4Network& n : networks)
    for (const TIPv4Interface& i : Interfaces)
      if (inside(i.Address, n) && std::find(n.Own.begin(), n.Own.end(), i.Address) == n.Own.end())
        n.Own.push_back(i.Address);
  if (LeftOut) *LeftOut = left.size();
  return networks;
}

std::vector<std::uint32_t> SearchAddresses(const TIPv4Network& Network) {
  const std::uint32_t last = Network.Network | ~MaskOfPrefix(Network.Prefix);
  // A /31 is a point-to-point link of two hosts (RFC 3021); elsewhere the first and last
  // addresses are the network's and its broadcast.
  const bool pair = Network.Prefix == 31;
  std::vector<std::uint32_t> addresses;
  for (std::uint32_t a = pair ? Network.Network : Network.Network + 1; pair ? a <= last : a < last; ++a) {
    if (std::find(Network.Own.begin(), Network.Own.end(), a) == Network.Own.end()) addresses.push_back(a);
    if (a == last) break;
  }
  return addresses;
}

std::string DottedNetwork(const TIPv4Network& Network) {
  return DottedAddress(Network.Network) + "/" + std::to_string(Network.Prefix);
}
