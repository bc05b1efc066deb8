// Reading the player's text: where the password stands in it, as a terminal shows it and as the
// log draws it, and how the log may show it. (Whether a prompt waits at its end: telnet/player_prompts.h.)
// Pure functions on byte strings; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Without what a terminal shows as nothing at either end: the bytes up to the space (0x00-0x20:
// spaces, tabs, CR, LF, ESC ...) and whole escape sequences (a colour reset, a window title
// after a prompt); what lies between stays, and so does a DEL. So the log reads the same however
// the reads cut a prompt from what follows it.
std::string_view TrimmedAsShown(std::string_view Text);

// Text with every occurrence of Secret replaced by Mask, judged as a terminal shows the text and
// as the log draws it, in any letter case (Latin and Russian): the password's characters in the
// order they came with anything that shows nothing between them (escape and control sequences,
// 7- and 8-bit: CSI, OSC, DCS, SOS, PM, APC, ESC with any final byte; control bytes); the
// password on a line of the screen at any time, once CR, BS, tabs and cursor moves have placed
// the characters (what was written over included); and the bytes as the log draws them, with
// control bytes between. The bytes from the first that showed a character of it to the last,
// what was written over between them included, go under one Mask. A byte of 0x80-0x9F is an
// 8-bit control (a CSI, OSC ... introducer, ST, or nothing) unless the password holds it: then
// it is the CP1251 letter it means. With MaskCutTail a start of Secret at Text's very end (an
// echo the connection cut short) is masked too, from kShortestMaskedStart characters on. An
// empty Secret masks nothing.
inline constexpr std::size_t kShortestMaskedStart = 3;
std::string Masked(std::string_view Text, std::string_view Secret, std::string_view Mask, bool MaskCutTail = false);

// A password this long or longer is masked wherever it stands (the default, "qxv", among them);
// a shorter one stands inside too many words ("a" in "player", "ro" in "[root]") and is masked
// only where it is echoed.
inline constexpr std::size_t kShortestMaskedEverywhere = 3;

// The player's text as the log may show it, with Password masked: everywhere when it is
// kShortestMaskedEverywhere characters or longer; a shorter one only in its echo, from Text's
// start to the end of its first line (up to an LF) that shows something (a later line only when
// ended, or when CutShort), and only when EchoFirst, that is when Text starts right after the
// password went out. CutShort: Text may end inside an echo.
std::string PasswordMasked(std::string_view Text, std::string_view Password, std::string_view Mask, bool EchoFirst,
                           bool CutShort);

// Text kept from At on, as Masked still reads it: a cut through an occurrence of Secret, or
// through a start of it at Text's end that the next read may finish, keeps the occurrence's
// part before At (without the text of sequence strings when that is long, and at most its
// characters past 16 KiB); a cut through an escape sequence keeps its introducer.
std::string HalvedOutsideSecret(std::string_view Text, std::size_t At, std::string_view Secret);
