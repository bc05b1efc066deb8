// Windows-1251 decoding and encoding for the front ends. Pure functions; any thread.
#include "platform/encoding/cp1251.h"

namespace cp1251 {

std::u16string Decode(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Encode(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t ch : text) {
    const int byte = (ch >= 0xD800 && ch <= 0xDFFF) ? -1 : FromUnicode(ch);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace cp1251
