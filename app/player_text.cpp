// Reading the player's text: the password inside it. Any thread.
#include "app/player_text.h"

#include <algorithm>

#include "base/text.h"
#include "telnet/player_prompts.h"

namespace {

// What the log view drops at either end of the player's text: spaces and the control bytes
// below them (CR, LF, NUL, ESC ...).
bool SpaceOrControl(unsigned char c) { return c <= 0x20; }

// How many bytes at At a terminal shows as nothing: an escape sequence, one control byte, or a
// character with the backspace that erases it.
std::size_t InvisibleAt(std::string_view text, std::size_t at) {
  if (const std::size_t sequence = EscapeSequenceAt(text, at)) return sequence;
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  return at + 1 < text.size() && text[at + 1] == '\b' ? 2 : 0;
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
  bool Erased = false;  // whether it met a character of the secret with a backspace after it
};

// Secret's characters from At on, with invisible bytes allowed between them (not before the
// first: that one starts the match). A character of the secret with a backspace after it may be
// the secret's own, the backspace only noise ("pw-s\b3cret"), or one typed twice and erased once
// ("s3cr\br3t"): ErasedFirst says which is tried first, and the caller tries both.
TMatch MatchAt(std::string_view text, std::size_t at, std::string_view secret, bool erasedFirst) {
  std::size_t i = at;
  bool erased = false;
  for (std::size_t k = 0; k < secret.size(); ++k) {
    while (k > 0 && i < text.size()) {
      const std::size_t skip = InvisibleAt(text, i);
      const bool letter = Folded(text[i]) == Folded(secret[k]);
      erased = erased || (letter && skip == 2);
      if ((letter && !(erasedFirst && skip == 2)) || skip == 0) break;
      i += skip;
    }
    if (i == text.size() || Folded(text[i]) != Folded(secret[k])) return {i, k, erased};
    ++i;
  }
  return {i, secret.size(), erased};
}

TMatch BestMatchAt(std::string_view text, std::size_t at, std::string_view secret) {
  const TMatch first = MatchAt(text, at, secret, false);
  if (first.Matched == secret.size() || !first.Erased) return first;
  const TMatch second = MatchAt(text, at, secret, true);
  if (second.Matched == secret.size()) return second;
  return second.End == text.size() && first.End != text.size() ? second : first;
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
  text = WithoutInvisibleStart(text);
  // A sequence not ended yet at the very end (a session cut short) keeps its bytes above the space.
  return WithoutInvisibleEnd(text).value_or(Trimmed(text, SpaceOrControl));
}

std::string Masked(std::string_view text, std::string_view secret, std::string_view mask, bool maskCutTail) {
  if (secret.empty()) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (Folded(text[at]) != Folded(secret[0])) continue;
    const TMatch m = BestMatchAt(text, at, secret);
    const bool whole = m.Matched == secret.size();
    const bool cutTail = maskCutTail && m.End == text.size() && m.Matched >= kShortestMaskedStart;
    if (!whole && !cutTail) continue;
    out.append(text.substr(copied, at - copied)).append(mask);
    copied = m.End;
    at = m.End - 1;
  }
  return out.append(text.substr(copied));
}

std::string PasswordMasked(std::string_view text, std::string_view password, std::string_view mask, bool echoFirst,
                           bool cutShort) {
  if (password.size() >= kShortestMaskedEverywhere) return Masked(text, password, mask, cutShort);
  if (!echoFirst) return std::string(text);
  const std::size_t lineEnd = std::min(text.size(), text.find_first_of("\r\n"));
  const bool wholeText = lineEnd == text.size();
  return Masked(text.substr(0, lineEnd), password, mask, cutShort && wholeText).append(text.substr(lineEnd));
}

std::size_t CutOutsideSecret(std::string_view text, std::size_t at, std::string_view secret) {
  if (secret.empty()) return at;
  for (std::size_t start = 0; start < at; ++start) {
    if (Folded(text[start]) != Folded(secret[0])) continue;
    const TMatch m = BestMatchAt(text, start, secret);
    if (m.Matched == secret.size() && m.End > at) return start;
  }
  return at;
}
