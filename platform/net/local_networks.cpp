// The search's networks and addresses: pure computations over an interface list. Any thread.
#include "platform/net/local_networks.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kLoopbackNet = 0x7F000000u;  // 127.0.0.0/8
constexpr std::uint32_t kLoopbackMask = 0xFF000000u;

// The length of the mask's leading run of ones: a mask with holes counts up to its first hole.
int PrefixOf(std::uint32_t Mask) {
  int n = 0;
  while (n < 32 && (Mask & (0x80000000u >> n))) ++n;
  return n;
}

std::uint32_t MaskOf(int Prefix) { return Prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - Prefix); }

}  // namespace

std::vector<TIPv4Network> SearchNetworks(const std::vector<TIPv4Interface>& Interfaces) {
  std::vector<TIPv4Network> networks;
  for (const TIPv4Interface& i : Interfaces) {
    if (!i.Up || i.Loopback || (i.Address & kLoopbackMask) == kLoopbackNet) continue;
    const int prefix = std::max(PrefixOf(i.Mask), kWidestSearchPrefix);
    if (prefix > 30) continue;  // no other host to try
    const std::uint32_t network = i.Address & MaskOf(prefix);
    auto same = std::find_if(networks.begin(), networks.end(),
                             [&](const TIPv4Network& n) { return n.Network == network && n.Prefix == prefix; });
    if (same == networks.end()) {
      if (networks.size() == kMaxSearchNetworks) continue;
      networks.push_back({network, prefix, {}});
      same = networks.end() - 1;
    }
    if (std::find(same->Own.begin(), same->Own.end(), i.Address) == same->Own.end()) same->Own.push_back(i.Address);
  }
  return networks;
}

std::vector<std::uint32_t> SearchAddresses(const TIPv4Network& Network) {
  const std::uint32_t broadcast = Network.Network | ~MaskOf(Network.Prefix);
  std::vector<std::uint32_t> addresses;
  for (std::uint32_t a = Network.Network + 1; a < broadcast; ++a)
    if (std::find(Network.Own.begin(), Network.Own.end(), a) == Network.Own.end()) addresses.push_back(a);
  return addresses;
}

std::string DottedAddress(std::uint32_t Address) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    s += std::to_string((Address >> shift) & 0xFF);
    if (shift) s += '.';
  }
  return s;
}

std::string DottedNetwork(const TIPv4Network& Network) {
  return DottedAddress(Network.Network) + "/" + std::to_string(Network.Prefix);
}
