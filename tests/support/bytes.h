// Byte strings printed escaped in test failures, so that a wrong 0xFF or CR is visible.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace testing_bytes {

inline std::string Escaped(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\\' || c == '"') { out += '\\'; out += char(c); }
    else if (c >= 0x20 && c < 0x7F) out += char(c);
    else { char hex[5]; std::snprintf(hex, sizeof hex, "\\x%02X", c); out += hex; }
  }
  return out + "\"";
}

inline std::string Escaped(std::u16string_view text) {
  std::string out = "u\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') out += char(c);
    else { char hex[8]; std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c)); out += hex; }
  }
  return out + "\"";
}

}  // namespace testing_bytes
