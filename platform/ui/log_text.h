// What one append to the log view shows: the shared rule both front ends draw by, and the one
// rule that makes the player's control characters visible. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace logview {

// The display lines that appending `bytes` as one entry adds to the log view.
// Only the part before the first zero byte is shown. CR LF starts a new display line, and so
// does a lone LF; a lone CR is not drawn. Every other byte is its CP1251 character. The empty
// text gives one empty line, so every entry starts on a line of its own.
std::vector<std::u16string> DisplayLines(std::string_view bytes);

// Whether a tab stays a tab or becomes a code like the other control characters: a line cut at
// its tabs (--find's) must not find one inside a field.
enum class TTabs { Kept, AsCodes };

// The player's text made harmless for a terminal and readable in a window: every control
// character (C0, DEL and C1; a tab only with TTabs::AsCodes) becomes a visible code, \xHH, so
// that no sequence of the player's reaches the terminal and no byte goes unseen.
std::u16string VisibleControls(std::u16string_view Text, TTabs Tabs = TTabs::Kept);
// The same for CP1251 bytes, as the log's entries hold them: each byte read as its character
// (0x98, no letter in CP1251, is the C1 control U+0098).
std::string VisibleControlBytes(std::string_view Bytes, TTabs Tabs = TTabs::Kept);

}  // namespace logview
