// Windows-1251: the one table that turns the program's bytes into characters at the front end,
// and the compile-time literals that write the program's own Russian texts as CP1251 bytes.
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp1251 {

// Unicode code point of each byte 0x80..0xFF. 0x98 has no character in the code page; it maps
// to U+0098 so that every byte still decodes to something and encodes back to itself.
inline constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr char16_t ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char16_t(byte) : kUpperHalf[byte - 0x80];
}

// The CP1251 byte for a code point, or -1 when the code page has none.
constexpr int FromUnicode(char32_t cp) {
  if (cp < 0x80) return int(cp);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
    if (kUpperHalf[i] == cp) return int(0x80 + i);
  return -1;
}

// Every byte as its character; nothing is dropped or replaced.
std::u16string Decode(std::string_view bytes);

// Characters the code page lacks (and unpaired surrogates) become '?'.
std::string Encode(std::u16string_view text);

// A UTF-8 source literal, converted while compiling. A character outside CP1251 is a compile error.
template <std::size_t N>
struct Literal {
  char Bytes[N]{};
  std::size_t Size = 0;

  constexpr Literal() = default;
  consteval Literal(const char (&utf8)[N]) {
    std::size_t i = 0;
    while (i + 1 < N) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      char32_t cp;
      std::size_t len;
      if (lead < 0x80) { cp = lead; len = 1; }
      else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; len = 2; }
      else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; len = 3; }
      else { cp = lead & 0x07; len = 4; }
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      const int byte = FromUnicode(cp);
      if (byte < 0) throw "character outside Windows-1251";
      Bytes[Size++] = static_cast<char>(byte);
      i += len;
    }
  }
  constexpr std::string_view View() const { return {Bytes, Size}; }
  // Bytes already in the code page, at the end; while compiling, going past N is an error.
  constexpr void Append(std::string_view bytes) {
    for (char c : bytes) Bytes[Size++] = c;
  }
};

// A whole number's decimal digits, for a text that states it.
consteval Literal<11> Decimal(int value) {
  if (value < 0) throw "a count, never negative";
  char digits[10]{};
  std::size_t count = 0;
  do digits[count++] = char('0' + value % 10); while (value /= 10);
  Literal<11> out;
  while (count > 0) out.Append({&digits[--count], 1});
  return out;
}

// The parts as one text, joined while compiling and stored in the program as such:
// Joined<"порт ", Decimal(23), " закрыт">() is the bytes of "порт 23 закрыт".
template <Literal... Parts>
inline constexpr auto kJoined = [] {
  Literal<(Parts.Size + ... + 0) + 1> out;
  (out.Append(Parts.View()), ...);
  return out;
}();

template <Literal... Parts>
constexpr std::string_view Joined() {
  return kJoined<Parts...>.View();
}

}  // namespace cp1251

// "Текст"_cp1251 is a std::string_view of the text's CP1251 bytes, stored in the program as such.
template <cp1251::Literal L>
constexpr std::string_view operator""_cp1251() {
  return L.View();
}
