// UTF-8 and UTF-16, the encodings of the text the system hands over: a settings file as editors
// save it, the console's arguments and output. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The well-formed UTF-8 sequence at s[i]: its code point and length. Nothing for a byte that
// does not start one (overlong forms, surrogates and values past U+10FFFF are not UTF-8).
std::optional<std::pair<char32_t, std::size_t>> Utf8At(std::string_view s, std::size_t i);

// Every character of UTF-8 bytes; nothing when any byte is not part of a well-formed sequence.
std::optional<std::u32string> Utf8Characters(std::string_view bytes);

// Every character of UTF-16 bytes in the given byte order; nothing for an odd byte count or an
// unpaired surrogate.
std::optional<std::u32string> Utf16Characters(std::string_view bytes, bool bigEndian);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view Text);

// UTF-8 to UTF-16; each byte that starts no valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view Bytes);
