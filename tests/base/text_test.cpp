// The shared string helpers of base/text.h: one table each.
#include <gtest/gtest.h>

#include "base/text.h"

namespace {

TEST(EqualsIgnoringAsciiCase, Table) {
  struct TCase {
    std::string_view A, B;
    bool Equal;
  };
  const TCase cases[] = {
      {"localhost", "LOCALHOST", true},
      {"LocalHost", "lOCALhOST", true},
      {"", "", true},
      {"localhost", "localhos", false},
      {"localhost.", "localhost", false},
      // Neighbours of the letters, a case bit apart: '@' and '`', '[' and '{', '^' and '~'.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      {"Z", "z", true},
      {"A", "a", true},
      // Bytes outside ASCII are compared as they stand: CP1251 'А' (0xC0) is no 'а' (0xE0) here.
      {"\xC0", "\xE0", false},
      {"\xC0", "\xC0", true},
  };
  for (const TCase& c : cases) {
    // Both orders run, so a length check that looks at one side only fails on "localhost." against
    // "localhost".
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.A, c.B), c.Equal) << c.A << " / " << c.B;
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.B, c.A), c.Equal) << c.B << " / " << c.A;
  }
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::u32string_view(U"PassWord"), U"password"));
  // U+041F and U+043F differ by 0x20, as 'A' and 'a' do, so folding that bit without a range check
  // would make them equal.
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::u32string_view(U"\u041F"), U"\u043F")) << "Cyrillic is no ASCII";
}

TEST(Trimmed, EachCallerNamesItsBlanks) {
  auto spaceOrTab = [](char32_t c) { return c == U' ' || c == U'\t'; };
  // Where char is signed, bytes from 0x80 up are negative and would pass as blanks without the
  // cast.
  auto upToSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  EXPECT_EQ(Trimmed(std::u32string_view(U" \t a b \t"), spaceOrTab), U"a b");
  // The literal is split because 'a' is a hex digit and would otherwise join the \x1B escape.
  EXPECT_EQ(Trimmed(std::u32string_view(U"\x1B" U"a\r"), spaceOrTab), U"\x1B" U"a\r");
  EXPECT_EQ(Trimmed(std::u32string_view(U" \t "), spaceOrTab), U"");
  // The length 12 counts the final NUL, which a view built from the bare literal would drop before
  // trimming.
  EXPECT_EQ(Trimmed(std::string_view("\r\n\x1B login: \0", 12), upToSpace), "login:");
  EXPECT_EQ(Trimmed(std::string_view("\x7F" "a\x7F"), upToSpace), "\x7F" "a\x7F");
  EXPECT_EQ(Trimmed(std::string_view(""), upToSpace), "");
}

TEST(Joined, PartsOneAfterAnother) {
  EXPECT_EQ(Joined({}), "");
  EXPECT_EQ(Joined({"a"}), "a");
  EXPECT_EQ(Joined({"192.0.2.", "", "7", "/24"}), "192.0.2.7/24");
  // Explicit lengths carry the NUL through: 3 bytes and 1 make 4.
  EXPECT_EQ(Joined({std::string_view("a\0b", 3), "c"}), std::string("a\0bc", 4));
}

}  // namespace
