// Reading the player's text: where the password stands in it, however the player dressed it
// up, and how the log may show it. (Whether a prompt waits at its end: telnet/player_prompts.h.)
// Pure functions on byte strings; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Without what a terminal shows as nothing at either end: the bytes up to the space (0x00-0x20:
// spaces, tabs, CR, LF, ESC ...) and whole escape sequences (a colour reset, a window title
// after a prompt); what lies between stays, and so does a DEL. So the log reads the same however
// the reads cut a prompt from what follows it.
std::string_view Trimmed(std::string_view Text);

// Text with every occurrence of Secret replaced by Mask: in any letter case (Latin and Russian),
// and also where what a terminal shows as nothing stands between its characters (control bytes,
// NULs, escape sequences, a character and the backspace that erases it). With MaskCutTail a
// start of Secret at Text's very end (an echo the connection cut short) is masked too, from
// kShortestMaskedStart characters on. An empty Secret masks nothing.
inline constexpr std::size_t kShortestMaskedStart = 3;
std::string Masked(std::string_view Text, std::string_view Secret, std::string_view Mask, bool MaskCutTail = false);

// A password this long or longer is masked wherever it stands; a shorter one stands inside too
// many words ("a" in "player", "ro" in "[root]") and is masked only where it is echoed.
inline constexpr std::size_t kShortestMaskedEverywhere = 4;

// The player's text as the log may show it, with Password masked: everywhere when it is
// kShortestMaskedEverywhere characters or longer; a shorter one only in Text's first line (up
// to its first CR or LF), and only when EchoFirst, that is when Text starts right after the
// password went out, where the player's echo of it stands. CutShort: Text may end inside an echo.
std::string PasswordMasked(std::string_view Text, std::string_view Password, std::string_view Mask, bool EchoFirst,
                           bool CutShort);

// Where Text may be cut so that the part kept from there on starts with no part of an occurrence
// of Secret (as Masked finds them): At, or the start of the occurrence that At would cut through.
std::size_t CutOutsideSecret(std::string_view Text, std::size_t At, std::string_view Secret);
