// What one append to the log view shows: the shared rule both front ends draw by.
// Pure function; any thread.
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

}  // namespace logview
