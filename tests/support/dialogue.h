// The player's dialogue as the tests expect it, in one place: the eight commands the program
// must send, the shell prompt, a module list that shows all three modules, and what the log view
// shows of a session's end. The program's own copy of the script lives apart from this one on
// purpose: this is the golden value it is checked against. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/texts.h"

namespace dialogue {

inline const std::vector<std::string> kScript = {
    "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    "lsmod",                   "exit",
};
inline constexpr std::size_t kListModulesIndex = 6;  // "lsmod"

inline const std::string kShellPrompt = "\r\n[root]:~# ";

// What lsmod prints on a player whose three modules are loaded again.
inline const std::string kModuleList =
    "\r\nModule                  Size  Used by\r\n"
    "ndas_emu               51488   0  (unused)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]";

// The chunk a player sends after command `index` went out: its output, then the next prompt.
inline std::string ReplyTo(std::size_t index) {
  return index == kListModulesIndex ? kModuleList + kShellPrompt : kShellPrompt;
}

// The last two entries of a session that restarted the player.
inline std::vector<std::string> RestartedEnd() {
  return {std::string(texts::kRestarted), std::string(texts::kSeparator)};
}
inline std::vector<std::string> InterruptedEnd() {
  return {std::string(texts::kInterrupted), std::string(texts::kSeparator)};
}

}  // namespace dialogue
