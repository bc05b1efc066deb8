// The CP1251 table and the compile-time literal, checked against independent facts of the code page.
#include "platform/encoding/cp1251.h"

#include <gtest/gtest.h>

#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "tools/escape/escaped.h"

using escape::Quoted;

TEST(Cp1251, LandmarkBytesDecodeToTheirCharacters) {
  struct Case { unsigned char byte; char16_t expected; const char* why; };
  const Case cases[] = {
      {0x41, u'A', "ASCII passes through"},
      {0x80, u'\u0402', "first byte of the upper half"},
      {0x88, u'\u20AC', "euro sign"},
      {0x98, u'\u0098', "no character in the code page; kept as the C1 code"},
      {0xA8, u'\u0401', "capital IO sits outside the alphabet run"},
      {0xB8, u'\u0451', "small io"},
      {0xB9, u'\u2116', "numero sign"},
      {0xC0, u'\u0410', "capital A starts the alphabet"},
      {0xDF, u'\u042F', "capital YA"},
      {0xE0, u'\u0430', "small a"},
      {0xFF, u'\u044F', "small ya, the last byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp1251::ToUnicode(c.byte), c.expected) << c.why;
}

TEST(Cp1251, EveryByteRoundTripsThroughTheTable) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string text = cp1251::Decode(all);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(cp1251::Encode(text), all) << Quoted(cp1251::Encode(text));
}

TEST(Cp1251, CharactersOutsideTheCodePageEncodeAsQuestionMarks) {
  EXPECT_EQ(cp1251::Encode(u"a\u00E9b\u4E2D"), "a?b?");
  EXPECT_EQ(cp1251::Encode(u"\xD83D\xDE00"), "??") << "a surrogate pair is two unmappable units";
}

TEST(Cp1251, LiteralHoldsTheCodePageBytes) {
  constexpr std::string_view kWord = "Выход"_cp1251;
  EXPECT_EQ(kWord, "\xC2\xFB\xF5\xEE\xE4") << Quoted(kWord);
  EXPECT_EQ("IP адрес"_cp1251, "IP \xE0\xE4\xF0\xE5\xF1");
  EXPECT_EQ("ЁёЪ№"_cp1251, "\xA8\xB8\xDA\xB9");
}

namespace {

// The system's own decoder of the code page, written by others: glibc's iconv, or Windows'
// (Wine's) code page 1251. Nothing for a byte it has no character for.
std::optional<char16_t> SystemDecoded(unsigned char byte) {
  const char in = static_cast<char>(byte);
#ifdef _WIN32
  wchar_t out[2] = {};
  if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, out, 2) != 1) return std::nullopt;
  return static_cast<char16_t>(out[0]);
#else
  const iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char input[1] = {in};
  unsigned char output[4] = {};
  char* ip = input;
  char* op = reinterpret_cast<char*>(output);
  std::size_t inLeft = 1, outLeft = sizeof output;
  const std::size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || outLeft != 2) return std::nullopt;
  return static_cast<char16_t>(output[0] | (output[1] << 8));
#endif
}

}  // namespace

// Every one of the 128 upper entries against the system's decoder, so that one wrong entry
// anywhere shows. 0x98 is no character of the code page: the system may refuse it or keep it as
// the C1 code, as the table does.
TEST(Cp1251, UpperHalfMatchesTheSystemsDecoder) {
  ASSERT_TRUE(SystemDecoded(0xC0)) << "the system has no CP1251 decoder";
  for (int b = 0x80; b <= 0xFF; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::optional<char16_t> expected = SystemDecoded(byte);
    if (b == 0x98 && (!expected || *expected == u'\u0098')) continue;
    ASSERT_TRUE(expected) << Quoted(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(static_cast<int>(cp1251::ToUnicode(byte)), static_cast<int>(*expected))
        << "byte " << Quoted(std::string(1, static_cast<char>(byte)));
  }
}
