// The log view's append rule, shared by the front ends. Pure function; any thread.
#include "platform/ui/log_text.h"

#include "platform/encoding/cp1251.h"

namespace logview {

std::vector<std::u16string> DisplayLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::u16string> lines(1);
  for (char c : bytes) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back().push_back(cp1251::ToUnicode(static_cast<unsigned char>(c)));
  }
  return lines;
}

}  // namespace logview
