// Small helpers over strings of bytes or characters that every layer shares, so that there is
// one rule for each.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The parts one after another: Joined({texts::kSearchStart, listed, texts::kSearchEnd}).
inline std::string Joined(std::initializer_list<std::string_view> Parts) {
  std::size_t size = 0;
  for (std::string_view p : Parts) size += p.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view p : Parts) joined += p;
  return joined;
}
