// The CP1251 table and the compile-time literal, checked against independent facts of the code page.
#include "platform/ui/cp1251.h"

#include <gtest/gtest.h>

#include "tools/escape/escaped.h"

using escape::Quoted;

TEST(Cp1251, LandmarkBytesDecodeToTheirCharacters) {
  struct Case { unsigned char byte; char16_t expected; const char* why; };
  // From 0xC0 up the table is one straight run: 0xFF lies 0x3F past 0xC0, as U+044F does past
  // U+0410. The rows below 0xC0 catch a decoder that stretches that offset too far.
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
  // An int counter, since an unsigned char would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string text = cp1251::Decode(all);
  ASSERT_EQ(text.size(), 256u);
  // Equality also shows that no two bytes share a character, as Encode could give back only one of
  // them.
  EXPECT_EQ(cp1251::Encode(text), all) << Quoted(cp1251::Encode(text));
}

TEST(Cp1251, CharactersOutsideTheCodePageEncodeAsQuestionMarks) {
  EXPECT_EQ(cp1251::Encode(u"a\u00E9b\u4E2D"), "a?b?");
  EXPECT_EQ(cp1251::Encode(u"\xD83D\xDE00"), "??") << "a surrogate pair is two unmappable units";
}

TEST(Cp1251, LiteralHoldsTheCodePageBytes) {
  // constexpr makes the build fail if the literal cannot be converted at compile time.
  constexpr std::string_view word = "Выход"_cp1251;
  EXPECT_EQ(word, "\xC2\xFB\xF5\xEE\xE4") << Quoted(word);
  EXPECT_EQ("IP адрес"_cp1251, "IP \xE0\xE4\xF0\xE5\xF1");
  EXPECT_EQ("ЁёЪ№"_cp1251, "\xA8\xB8\xDA\xB9");
}
