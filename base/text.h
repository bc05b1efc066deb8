// The small string rules every layer shares, below every layer so that there is one rule for
// each: joining, trimming, the ASCII letter case. Pure computations; any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// The parts one after another: Joined({texts::kSearchStart, listed, texts::kSearchEnd}).
inline std::string Joined(std::initializer_list<std::string_view> Parts) {
  std::size_t size = 0;
  for (std::string_view p : Parts) size += p.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view p : Parts) joined += p;
  return joined;
}

// Each item as Show makes it, Separator between them: JoinedList(networks, ", ", DottedNetwork)
// gives "192.0.2.0/24, 198.51.100.0/24"; nothing for no items.
template <class TItems, class TShow>
std::string JoinedList(const TItems& Items, std::string_view Separator, TShow Show) {
  std::string joined;
  bool first = true;
  for (const auto& item : Items) {
    if (!first) joined += Separator;
    joined += Show(item);
    first = false;
  }
  return joined;
}

// Text without the characters at either end that Blank takes for blanks; what lies between
// stays. Each caller names its own blanks: the player's text drops spaces and control bytes, a
// settings line only spaces and tabs (a control byte there makes the value unusable).
template <class TChar, class TBlank>
constexpr std::basic_string_view<TChar> Trimmed(std::basic_string_view<TChar> Text, TBlank Blank) {
  while (!Text.empty() && Blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && Blank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// C in small letters if it is an ASCII capital (A-Z); any other character as it is.
template <class TChar>
constexpr TChar AsciiLowered(TChar C) {
  return C >= TChar('A') && C <= TChar('Z') ? TChar(C - TChar('A') + TChar('a')) : C;
}

// Whether A and B are the same but for the letter case of ASCII letters: for words whose rule
// is ASCII ("localhost", a settings key). Every other character must be the same; the echo of a
// password, which folds Russian letters too, has a rule of its own.
template <class TChar>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<TChar> A,
                                       std::type_identity_t<std::basic_string_view<TChar>> B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (AsciiLowered(A[i]) != AsciiLowered(B[i])) return false;
  return true;
}
