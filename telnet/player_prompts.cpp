// Prompts at the end of the player's text, and the escape sequences around them. Any thread.
#include "telnet/player_prompts.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCsi8 = 0x9B;

unsigned char At(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool Intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool CsiFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool EscFinal(unsigned char c) { return c >= 0x30 && c <= 0x7E; }

// A CSI's parameters, intermediates and final byte from From on: the sequence's end, 0 when a
// byte there breaks it, npos when Text ends first.
std::size_t CsiEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const unsigned char c = At(text, i);
    if (CsiFinal(c)) return i + 1;
    if (c < 0x20 || c > 0x3F) return 0;
  }
  return std::string_view::npos;
}

// An OSC's text from From on, up to BEL or ESC \: the sequence's end, 0 when another ESC cuts it
// off, npos when Text ends first.
std::size_t OscEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const unsigned char c = At(text, i);
    if (c == kBel) return i + 1;
    if (c != kEsc) continue;
    if (i + 1 == text.size()) return std::string_view::npos;
    return text[i + 1] == '\\' ? i + 2 : 0;
  }
  return std::string_view::npos;
}

// Whole escape sequences that end Text, read from its end: the length of the last one, or 0.
std::size_t TrailingSequence(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 2) return 0;
  const unsigned char last = At(text, n - 1);
  // An OSC: BEL or ESC \ closes it, and nothing between it and its ESC ] is an ESC or a BEL.
  if (last == kBel || (last == '\\' && At(text, n - 2) == kEsc)) {
    std::size_t i = n - (last == kBel ? 1 : 2);
    while (i > 0 && At(text, i - 1) != kEsc && At(text, i - 1) != kBel) --i;
    if (i > 0 && At(text, i - 1) == kEsc && i < n && text[i] == ']') return n - (i - 1);
  }
  if (CsiFinal(last)) {
    std::size_t i = n - 1;
    while (i > 0 && At(text, i - 1) >= 0x20 && At(text, i - 1) <= 0x3F) --i;
    if (i > 0 && At(text, i - 1) == kCsi8) return n - (i - 1);
    if (i > 1 && text[i - 1] == '[' && At(text, i - 2) == kEsc) return n - (i - 2);
  }
  if (EscFinal(last)) {
    std::size_t i = n - 1;
    while (i > 0 && Intermediate(At(text, i - 1))) --i;
    if (i < n - 1 && i > 0 && At(text, i - 1) == kEsc) return n - (i - 1);
  }
  return 0;
}

// The end of the escape sequence that starts at At: 0 when none starts there, npos when Text
// ends before it does.
std::size_t SequenceEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const unsigned char c = At(text, at);
  std::size_t end = 0;
  if (c == kCsi8) {
    end = CsiEnd(text, at + 1);
  } else if (c == kEsc) {
    if (at + 1 == text.size()) return std::string_view::npos;
    const unsigned char next = At(text, at + 1);
    if (next == '[') {
      end = CsiEnd(text, at + 2);
    } else if (next == ']') {
      end = OscEnd(text, at + 2);
    } else if (Intermediate(next)) {
      std::size_t i = at + 1;
      while (i < text.size() && Intermediate(At(text, i))) ++i;
      end = i == text.size() ? std::string_view::npos : EscFinal(At(text, i)) ? i + 1 : 0;
    }
  }
  return end;
}

}  // namespace

std::size_t EscapeSequenceAt(std::string_view text, std::size_t at) {
  const std::size_t end = SequenceEnd(text, at);
  if (end == std::string_view::npos) return text.size() - at;
  return end == 0 ? 0 : end - at;
}

std::string_view WithoutInvisibleStart(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = SequenceEnd(text, 0);
    if (end != 0 && end != std::string_view::npos) {
      text.remove_prefix(end);
    } else if (At(text, 0) <= 0x20) {
      text.remove_prefix(1);
    } else {
      break;
    }
  }
  return text;
}

std::optional<std::string_view> WithoutInvisibleEnd(std::string_view text) {
  while (!text.empty()) {
    if (const std::size_t sequence = TrailingSequence(text)) {
      text.remove_suffix(sequence);
      continue;
    }
    const unsigned char last = At(text, text.size() - 1);
    if (last > 0x20) break;
    // An ESC that no whole sequence took begins one still on its way.
    if (last == kEsc) return std::nullopt;
    text.remove_suffix(1);
  }
  return text;
}

bool EndsWithPrompt(std::string_view text, std::string_view pattern) {
  const std::optional<std::string_view> shown = WithoutInvisibleEnd(text);
  return shown && shown->ends_with(pattern);
}

bool EndsWithLoginPrompt(std::string_view text) {
  return EndsWithPrompt(text, kLoginPrompt) && !EndsWithPrompt(text, kLastLoginNotice);
}
