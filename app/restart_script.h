// The restart script and how the session reads the player's words around it: the prompts and the
// user name, the eight commands, the first module command whose answer said it failed, the
// modules lsmod left out, and the outcome lines they make. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kUserName = "root";
inline constexpr std::string_view kPasswordPrompt = "ssword:";  // Password: and password: alike
inline constexpr std::string_view kShellPrompt = "root]:~#";

// The script's line whose output must show the modules loaded again.
inline constexpr std::string_view kListModulesCommand = "lsmod";

// Unloads the three modules top-down, loads them bottom-up, shows the result, ends the shell.
inline constexpr std::string_view kScript[] = {
    "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    kListModulesCommand,       "exit",
};

// What "lsmod" must list once the script has loaded them again.
inline constexpr std::string_view kNdasModules[] = {"ndas_sal", "ndas_core", "ndas_emu"};

// The player's text since the last answer is kept up to this much, enough for any banner's end
// and any module list; of a player that prints more without a prompt only the newest is kept.
inline constexpr std::size_t kReceivedTextLimit = 64 * 1024;

// Whether Command is among the first Count of Commands, that is, has gone out.
bool Sent(const std::vector<std::string>& Commands, std::int32_t Count, std::string_view Command);

// A module command whose answer said it failed: its module ("ndas_sal", never "ndas_sal.o"),
// whether it was rmmod, and the answer as the player printed it.
struct TModuleFailure {
  std::string Module;
  bool Unload = false;
  std::string_view Answer;  // a part of the text it was read from
  friend bool operator==(const TModuleFailure&, const TModuleFailure&) = default;
};

// Whether Text, the player's words since Command went out up to its next shell prompt, says that
// Command failed; the first Count of Commands have gone out, Command among them. Other commands
// than rmmod and insmod never fail here: lsmod's listing tells.
std::optional<TModuleFailure> ModuleCommandFailed(std::string_view Text, std::string_view Command,
                                                  const std::vector<std::string>& Commands, std::int32_t Count);

// The modules of kNdasModules that Listing (everything after lsmod went out) does not list.
std::vector<std::string_view> MissingModules(std::string_view Listing);

// The outcome line of a module that failed, quoting Words (the answer as the log shows it), or of
// the modules Missing.
std::string ModuleFailureLine(std::string_view Module, bool Unload, std::string_view Words, bool ConsoleWording);
std::string ModulesMissingLine(const std::vector<std::string_view>& Missing);
