// Reading the player's text: whether a prompt waits at its end, and where the password stands
// in it, however the player dressed it up. Pure functions on byte strings; any thread.
#pragma once

#include <string>
#include <string_view>

// Without the bytes up to the space (0x00-0x20: spaces, tabs, CR, LF, ESC ...) at either end;
// what lies between stays, and so does a DEL.
std::string_view Trimmed(std::string_view Text);

// Whether Pattern ends Text, but for trailing blanks, control bytes and CSI sequences (a colour
// reset after the prompt): a prompt waits for an answer there, text that only mentions its word
// goes on.
bool EndsWithPrompt(std::string_view Text, std::string_view Pattern);

// Text with every occurrence of Secret replaced by Mask: in any letter case (Latin and Russian),
// and also where control bytes, NULs or CSI sequences stand between its characters. With
// MaskCutTail a start of Secret at Text's very end (an echo the connection cut short) is masked
// too, from kShortestMaskedStart characters on. An empty Secret masks nothing.
inline constexpr std::size_t kShortestMaskedStart = 3;
std::string Masked(std::string_view Text, std::string_view Secret, std::string_view Mask, bool MaskCutTail = false);
