// What one append to the log view shows, independent of the toolkit.
#include "platform/ui/log_text.h"

#include <gtest/gtest.h>

#include "platform/encoding/cp1251.h"
#include "tools/escape/escaped.h"

using escape::Quoted;

TEST(LogDisplayLines, Table) {
  using namespace std::string_view_literals;
  struct Case { std::string_view bytes; std::vector<std::u16string> lines; const char* why; };
  const Case cases[] = {
      {"", {u""}, "the empty text still appends a line"},
      {"[root]:~# lsmod", {u"[root]:~# lsmod"}, "plain text"},
      {"a\r\nb", {u"a", u"b"}, "CR LF starts a new display line"},
      {"a\r\n", {u"a", u""}, "a trailing CR LF leaves an empty line"},
      {"a\nb", {u"a", u"b"}, "a lone LF breaks the line too"},
      {"a\rb", {u"ab"}, "a lone CR is not drawn"},
      {"ab\0cd\r\nef"sv, {u"ab"}, "only the part before the first zero byte"},
      {"\0x"sv, {u""}, "a leading zero byte shows an empty line"},
      {"\xCD\xC4\xC0\xD1 \xFF", {u"\u041D\u0414\u0410\u0421 \u044F"}, "CP1251 bytes, never transcoded as anything else"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + Quoted(c.bytes));
    EXPECT_EQ(logview::DisplayLines(c.bytes), c.lines);
  }
}

TEST(LogDisplayLines, NoUpperByteIsTakenForALineBreakOrDropped) {
  std::string upper;
  for (int b = 0x80; b <= 0xFF; ++b) upper.push_back(static_cast<char>(b));
  const auto lines = logview::DisplayLines(upper);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], cp1251::Decode(upper)) << Quoted(lines[0]);
}
