// What the player's telnetd shows and how we introduce ourselves to it: one place for the
// restart session (app/unit1.cpp) and the search (player_search.cpp), so that every host the
// search lists is one the session logs into, and the other way round. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The login prompt: "Login:" and "login:" alike.
inline constexpr std::string_view kLoginPrompt = "ogin:";
// login(1)'s notice after a login, "Last login: ..." ("last login:" alike).
inline constexpr std::string_view kLastLoginNotice = "ast login:";
// The terminal type given to the player's TERMINAL-TYPE question.
inline constexpr std::string_view kTerminalType = "VT100";

// How many bytes from At on make one escape sequence, which a terminal shows as nothing: a CSI
// (ESC [ or the 8-bit 0x9B, parameter and intermediate bytes, a final byte), an OSC (ESC ] up to
// BEL or ESC \, a window title) or ESC with intermediate bytes and a final byte (a charset
// designation, ESC ( B). 0 when none starts there; when one starts there and Text ends before
// it does, all the rest of Text (what follows may still finish it).
std::size_t EscapeSequenceAt(std::string_view Text, std::size_t At);

// Text without what a terminal shows as nothing at its end: blanks, control bytes and whole
// escape sequences, in any mix. Nothing when an escape sequence there has not ended yet (a lone
// ESC, an OSC without its end): the player is still writing.
std::optional<std::string_view> WithoutInvisibleEnd(std::string_view Text);

// Text without blanks, control bytes and whole escape sequences at its start (the end of a
// prompt's line that came in the next read).
std::string_view WithoutInvisibleStart(std::string_view Text);

// Whether Pattern ends Text but for what WithoutInvisibleEnd drops: a prompt waits for an
// answer there; text that only mentions its word goes on.
bool EndsWithPrompt(std::string_view Text, std::string_view Pattern);

// Whether the text ends in a login prompt by that rule; login(1)'s "Last login: ..." notice,
// cut by a read right after its colon, is none.
bool EndsWithLoginPrompt(std::string_view Text);
