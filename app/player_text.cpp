// Reading the player's text: prompts at its end, the password inside it. Any thread.
#include "app/player_text.h"

#include <cstddef>

#include "platform/encoding/text.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

// What the log view drops at either end of the player's text: spaces and the control bytes
// below them (CR, LF, NUL, ESC ...).
bool SpaceOrControl(unsigned char c) { return c <= 0x20; }

// The length of a CSI sequence (ESC [ parameters intermediates final) starting at At, or 0.
std::size_t CsiAt(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || static_cast<unsigned char>(text[at]) != kEsc || text[at + 1] != '[') return 0;
  for (std::size_t i = at + 2; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1 - at;
    if (c < 0x20 || c > 0x3F) return 0;
  }
  return 0;  // not finished yet
}

// How many bytes at At a terminal shows as nothing: one control byte, or a whole CSI sequence.
std::size_t InvisibleAt(std::string_view text, std::size_t at) {
  if (const std::size_t csi = CsiAt(text, at)) return csi;
  const auto c = static_cast<unsigned char>(text[at]);
  return c < 0x20 || c == 0x7F ? 1 : 0;
}

// Text without a CSI sequence at its very end, if it ends with one.
std::string_view WithoutTrailingCsi(std::string_view text) {
  if (text.empty()) return text;
  const auto last = static_cast<unsigned char>(text.back());
  if (last < 0x40 || last > 0x7E) return text;
  std::size_t i = text.size() - 1;
  while (i > 0 && static_cast<unsigned char>(text[i - 1]) >= 0x20 && static_cast<unsigned char>(text[i - 1]) <= 0x3F) --i;
  if (i < 2 || text[i - 1] != '[' || static_cast<unsigned char>(text[i - 2]) != kEsc) return text;
  return text.substr(0, i - 2);
}

// One letter case for Latin and Russian letters (CP1251), so that an echo in capitals matches.
unsigned char Folded(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
  if (b >= 0xC0 && b <= 0xDF) return static_cast<unsigned char>(b + 0x20);  // А..Я
  if (b == 0xA8) return 0xB8;                                                // Ё
  return b;
}

struct TMatch {
  std::size_t End;      // one past the last byte matched
  std::size_t Matched;  // characters of the secret matched
};

// Secret's characters from At on, with invisible bytes allowed between them (not before the
// first: that one starts the match).
TMatch MatchAt(std::string_view text, std::size_t at, std::string_view secret) {
  std::size_t i = at;
  for (std::size_t k = 0; k < secret.size(); ++k) {
    if (k > 0)
      for (std::size_t skip; i < text.size() && (skip = InvisibleAt(text, i)) != 0;) i += skip;
    if (i == text.size() || Folded(text[i]) != Folded(secret[k])) return {i, k};
    ++i;
  }
  return {i, secret.size()};
}

}  // namespace

std::string_view Trimmed(std::string_view text) { return Trimmed(text, SpaceOrControl); }

bool EndsWithPrompt(std::string_view text, std::string_view pattern) {
  for (;;) {
    const std::string_view shorter = WithoutTrailingCsi(Trimmed(text));
    if (shorter.size() == text.size()) break;
    text = shorter;
  }
  return text.ends_with(pattern);
}

std::string Masked(std::string_view text, std::string_view secret, std::string_view mask, bool maskCutTail) {
  if (secret.empty()) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const TMatch m = MatchAt(text, at, secret);
    const bool whole = m.Matched == secret.size();
    const bool cutTail = maskCutTail && m.End == text.size() && m.Matched >= kShortestMaskedStart;
    if (!whole && !cutTail) continue;
    out.append(text.substr(copied, at - copied)).append(mask);
    copied = m.End;
    at = m.End - 1;
  }
  return out.append(text.substr(copied));
}
