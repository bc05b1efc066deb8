// The one escaping helper of the emulator's printout and the tests' messages: every kind of unit
// in the body form, quoted, and as UTF-16. Test thread.
#include <gtest/gtest.h>

#include <string>

#include "tools/escape/escaped.h"

namespace {

TEST(Escape, EveryKindOfByteInEachForm) {
  struct Case {
    std::string bytes, body, quoted;
  };
  const Case cases[] = {
      {"", "", "\"\""},
      {"plain ~text", "plain ~text", "\"plain ~text\""},
      {"a\\b", "a\\\\b", "\"a\\\\b\""},
      // The quote is escaped only where quotes surround the text.
      {"say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {std::string("\r\n\t\0", 4), "\\r\\n\\t\\0", "\"\\r\\n\\t\\0\""},
      // The edges of printable ASCII, and upper-case hex digits.
      {"\x1F \x7F\x80\xAB\xFF", "\\x1F \\x7F\\x80\\xAB\\xFF", "\"\\x1F \\x7F\\x80\\xAB\\xFF\""},
      {"\xFF\xFB\x18", "\\xFF\\xFB\\x18", "\"\\xFF\\xFB\\x18\""},
      {std::string("a\\b\r\n\t\0 ~\x7F\xFF\x01", 12), "a\\\\b\\r\\n\\t\\0 ~\\x7F\\xFF\\x01",
       "\"a\\\\b\\r\\n\\t\\0 ~\\x7F\\xFF\\x01\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(escape::Escaped(c.bytes), c.body);
    EXPECT_EQ(escape::Quoted(c.bytes), c.quoted);
  }
}

TEST(Escape, Utf16UnitsOutsidePrintableAsciiAreShownByNumber) {
  EXPECT_EQ(escape::Quoted(std::u16string_view(u"")), "u\"\"");
  EXPECT_EQ(escape::Quoted(std::u16string_view(u"IP \u0430\u0434\u0440\u0435\u0441")),
            "u\"IP \\u0430\\u0434\\u0440\\u0435\\u0441\"");
  EXPECT_EQ(escape::Quoted(std::u16string_view(u"\"\\\r\u0098\u00FF\uFFFF", 6)),
            "u\"\\\"\\\\\\r\\u0098\\u00FF\\uFFFF\"");
}

}  // namespace
