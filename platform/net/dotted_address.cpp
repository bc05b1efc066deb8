// The dotted IPv4 address, read by one rule (dotted_address.h). Any thread.
#include "platform/net/dotted_address.h"

namespace net {

bool ParseDottedAddress(std::string_view Text, std::uint32_t& Address) {
  constexpr int kParts = 4;
  constexpr std::size_t kMaxDigits = 3;
  constexpr std::uint32_t kMaxPart = 255;
  std::uint32_t value = 0;
  std::size_t pos = 0;
  for (int part = 0; part < kParts; ++part) {
    if (part > 0 && (pos >= Text.size() || Text[pos++] != '.')) return false;
    const std::size_t from = pos;
    std::uint32_t n = 0;
    while (pos < Text.size() && Text[pos] >= '0' && Text[pos] <= '9' && pos - from <= kMaxDigits)
      n = n * 10 + static_cast<std::uint32_t>(Text[pos++] - '0');
    const std::size_t digits = pos - from;
    if (digits == 0 || digits > kMaxDigits || n > kMaxPart || (digits > 1 && Text[from] == '0')) return false;
    value = value << 8 | n;
  }
  if (pos != Text.size()) return false;
  Address = value;
  return true;
}

}  // namespace net
