// The user's words from the golden file tests/support/user_texts.txt, which the build puts into
// every suite as a string (no suite looks for a file at run time, under Wine included). The CP1251
// bytes are made here by a table of this file's own, so that an expectation never passes through
// the program's encoder. Any thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace usertexts {

namespace detail {

inline constexpr std::string_view kGolden =
#include "tests/support/user_texts.inc"
    ;

using TTexts = std::map<std::string, std::string, std::less<>>;

// `name: "text"` per line, '#' lines and blank lines aside; \n inside a text is a line break.
inline TTexts Parse(std::string_view golden) {
  TTexts texts;
  while (!golden.empty()) {
    const std::size_t end = golden.find('\n');
    std::string_view line = golden.substr(0, end);
    golden.remove_prefix(end == std::string_view::npos ? golden.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(": \""), last = line.rfind('"');
    if (colon == std::string_view::npos || last <= colon + 2) {
      ADD_FAILURE() << "user_texts.txt: a line that is no name: \"text\": " << line;
      continue;
    }
    std::string text;
    for (std::string_view rest = line.substr(colon + 3, last - colon - 3); !rest.empty();) {
      if (rest.starts_with("\\n")) {
        text += '\n';
        rest.remove_prefix(2);
      } else {
        text += rest.front();
        rest.remove_prefix(1);
      }
    }
    if (!texts.emplace(std::string(line.substr(0, colon)), std::move(text)).second)
      ADD_FAILURE() << "user_texts.txt: a name given twice: " << line.substr(0, colon);
  }
  return texts;
}

}  // namespace detail

// Every line of the golden file by name.
inline const detail::TTexts& All() {
  static const detail::TTexts texts = detail::Parse(detail::kGolden);
  return texts;
}

// The named line as the user reads it, UTF-8. A name the file lacks fails the test that asked.
inline const std::string& Utf8(std::string_view name) {
  const auto it = All().find(name);
  if (it != All().end()) return it->second;
  ADD_FAILURE() << "user_texts.txt has no line " << name;
  static const std::string none = "<no such user text>";
  return none;
}

// UTF-8 as CP1251 bytes: ASCII as it is, А..я from 0xC0 up, Ё and ё, the ellipsis; any other character is a
// test failure (the program shows no other).
inline std::string Cp1251Of(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The ellipsis that marks the player's words cut short: 0x85.
    if (utf8.substr(i).starts_with("\xE2\x80\xA6")) {
      out += '\x85';
      i += 3;
      continue;
    }
    if ((b & 0xE0) != 0xC0 || i + 1 >= utf8.size()) {
      ADD_FAILURE() << "a character the user texts do not use at byte " << i << " of " << utf8;
      return out;
    }
    const unsigned cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    i += 2;
    if (cp >= 0x410 && cp <= 0x44F)
      out += static_cast<char>(0xC0 + (cp - 0x410));
    else if (cp == 0x401)
      out += '\xA8';
    else if (cp == 0x451)
      out += '\xB8';
    else
      ADD_FAILURE() << "U+" << std::hex << cp << " is no letter of the user texts";
  }
  return out;
}

// The named line as the CP1251 bytes the program shows.
inline std::string Cp1251(std::string_view name) { return Cp1251Of(Utf8(name)); }

}  // namespace usertexts
