// Bytes and UTF-16 text as readable C-style literals, so that a wrong 0xFF or CR is visible: the
// player emulator prints what a client sent this way, and the tests their failure messages.
// Header only, for the emulator and the tests alike. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace escape {

namespace detail {

// The one escaping loop. Printable ASCII stands as it is, but the backslash becomes \\ and,
// inside quotes, the double quote \"; CR, LF, TAB and NUL become \r \n \t \0; every other unit
// \xHH for a byte, \uHHHH for a UTF-16 unit (upper-case hex).
template <class TUnit>
void Append(std::string& Out, std::basic_string_view<TUnit> Units, bool InQuotes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr int kDigits = sizeof(TUnit) == 1 ? 2 : 4;
  for (const TUnit unit : Units) {
    const auto u = static_cast<unsigned>(static_cast<std::make_unsigned_t<TUnit>>(unit));
    switch (u) {
      case '\\': Out += "\\\\"; continue;
      case '\r': Out += "\\r"; continue;
      case '\n': Out += "\\n"; continue;
      case '\t': Out += "\\t"; continue;
      case '\0': Out += "\\0"; continue;
      case '"':
        Out += InQuotes ? "\\\"" : "\"";
        continue;
      default: break;
    }
    if (u >= 0x20 && u < 0x7F) {
      Out += static_cast<char>(u);
      continue;
    }
    Out += kDigits == 2 ? "\\x" : "\\u";
    for (int shift = 4 * (kDigits - 1); shift >= 0; shift -= 4) Out += kHex[(u >> shift) & 15];
  }
}

}  // namespace detail

// Bytes as the body of a literal, without quotes: one line of the emulator's printout.
inline std::string Escaped(std::string_view Bytes) {
  std::string out;
  detail::Append(out, Bytes, false);
  return out;
}

// Bytes as a quoted literal, "...".
inline std::string Quoted(std::string_view Bytes) {
  std::string out = "\"";
  detail::Append(out, Bytes, true);
  return out + "\"";
}

// UTF-16 text as a quoted literal, u"...".
inline std::string Quoted(std::u16string_view Text) {
  std::string out = "u\"";
  detail::Append(out, Text, true);
  return out + "\"";
}

}  // namespace escape
