// The one reading of a dotted IPv4 address, for the TCP client's host and for the loopback
// peers' addresses. A pure computation; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace net {

// Four dot-separated decimal numbers 0..255 of one to three digits, none with a leading zero
// (ping and telnet read "010" as octal 8, so each address has one spelling only), and nothing
// else: sets Address (host order) and returns true, else returns false and leaves it.
bool ParseDottedAddress(std::string_view Text, std::uint32_t& Address);

}  // namespace net
