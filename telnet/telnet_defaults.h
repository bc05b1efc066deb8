// What a Telnet client takes unless it is told otherwise: the server's port and the terminal type
// it reports. Constants; any thread.
#pragma once

#include <string_view>

// The Telnet service's port (RFC 854).
inline constexpr int kTelnetPort = 23;

// The terminal type reported when none is set (RFC 1091): a terminal without control sequences.
inline constexpr std::string_view kDefaultTerminalType = "dumb";
