// The log view's append rule and the visible codes of control characters, shared by the front
// ends. Pure functions; any thread.
#include "platform/ui/log_text.h"

#include "platform/encoding/cp1251.h"

namespace logview {
namespace {

bool ShownAsCode(char16_t c, TTabs tabs) {
  if (c == u'\t') return tabs == TTabs::AsCodes;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::vector<std::u16string> DisplayLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::u16string> lines(1);
  for (char c : bytes) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back().push_back(cp1251::ToUnicode(static_cast<unsigned char>(c)));
  }
  return lines;
}

std::u16string VisibleControls(std::u16string_view text, TTabs tabs) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (ShownAsCode(c, tabs)) {
      out += u"\\x";
      out += char16_t(kHex[c >> 4]);
      out += char16_t(kHex[c & 0xF]);
    } else {
      out += c;
    }
  }
  return out;
}

std::string VisibleControlBytes(std::string_view bytes, TTabs tabs) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (ShownAsCode(cp1251::ToUnicode(b), tabs)) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace logview
