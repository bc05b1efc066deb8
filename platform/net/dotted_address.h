// The dotted IPv4 rules in one place: an address read and written ("192.0.2.77"), and a mask as
// its prefix length and back. For the TCP client's host, the loopback peers' addresses, this
// computer's interfaces and the search's networks. Pure computations; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Four dot-separated decimal numbers 0..255 of one to three digits, none with a leading zero
// (ping and telnet read "010" as octal 8, so each address has one spelling only), and nothing
// else: sets Address (host order) and returns true, else returns false and leaves it.
bool ParseDottedAddress(std::string_view Text, std::uint32_t& Address);

}  // namespace net

// "192.0.2.77": the address (host order) as ParseDottedAddress reads it back.
inline std::string DottedAddress(std::uint32_t Address) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    s += std::to_string((Address >> shift) & 0xFF);
    if (shift) s += '.';
  }
  return s;
}

// A mask's prefix length: the length of its leading run of ones, so that a mask with a hole
// counts up to it (255.255.0.255 is a /16). The search's networks and the line that names this
// computer's networks after a failed connect both read a mask so, and never disagree on it.
inline int PrefixLength(std::uint32_t Mask) {
  int n = 0;
  while (n < 32 && (Mask & (0x80000000u >> n))) ++n;
  return n;
}
// The mask of a prefix length from 0 to 32: 24 gives 255.255.255.0.
inline std::uint32_t MaskOfPrefix(int Prefix) { return Prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - Prefix); }
