// What one append to the log view shows, independent of the toolkit.
#include "platform/ui/log_text.h"

#include <gtest/gtest.h>

#include "platform/encoding/cp1251.h"
#include "platform/encoding/unicode.h"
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

// The player's control sequences reach the console and the windows as visible codes, the
// program's own texts and the player's printable text as they are; a tab only when asked.
TEST(LogVisibleControls, Table) {
  using logview::TTabs;
  const struct {
    std::u16string In, Out;
    TTabs Tabs = TTabs::Kept;
  } cases[] = {
      {u"[root]:~# lsmod", u"[root]:~# lsmod"},
      {u"a\tb", u"a\tb"},
      {u"a\tb", u"a\\x09b", TTabs::AsCodes},
      {u"\x1b]52;c;aGk=\x07", u"\\x1B]52;c;aGk=\\x07"},  // OSC 52: the clipboard
      {u"\x1b[2J\x1b[8m", u"\\x1B[2J\\x1B[8m"},            // clear, hidden text
      {u"del\x7f", u"del\\x7F"},
      {u"\u0098\u009b", u"\\x98\\x9B"},                     // C1, 0x98 among them
      {u"Привет\u00a0мир", u"Привет\u00a0мир"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(logview::VisibleControls(c.In, c.Tabs)), Utf8(c.Out));
}

// CP1251 bytes by the same rule: 0x98 (no letter there) and the controls as codes, every letter,
// 0x9B ("\u203A" in CP1251) among them, as it is.
TEST(LogVisibleControls, BytesByTheSameRule) {
  using logview::TTabs;
  EXPECT_EQ(logview::VisibleControlBytes("x\x98y\x1B[0m\x7F\t", TTabs::Kept), "x\\x98y\\x1B[0m\\x7F\t");
  EXPECT_EQ(logview::VisibleControlBytes("a\tb\r\n", TTabs::AsCodes), "a\\x09b\\x0D\\x0A");
  EXPECT_EQ(logview::VisibleControlBytes("\xCF\xEB\xE5\xE5\xF0 \x9B \xFF"), "\xCF\xEB\xE5\xE5\xF0 \x9B \xFF");
  std::string every;
  for (int b = 0; b <= 0xFF; ++b) every.push_back(static_cast<char>(b));
  EXPECT_EQ(Quoted(cp1251::Decode(logview::VisibleControlBytes(every))),
            Quoted(logview::VisibleControls(cp1251::Decode(every))));
}
