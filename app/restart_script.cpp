// The restart script's commands and the rules that read the player's answers to them. Any thread.
#include "app/restart_script.h"

#include <algorithm>

#include "app/module_answers.h"
#include "app/texts.h"
#include "base/text.h"

namespace {

// The module commands, each followed by its module's name ("ndas_emu", "ndas_sal.o").
constexpr std::string_view kUnloadCommand = "/sbin/rmmod ";
constexpr std::string_view kLoadCommand = "/sbin/insmod ";
constexpr std::string_view kModuleFileSuffix = ".o";

}  // namespace

bool Sent(const std::vector<std::string>& commands, std::int32_t count, std::string_view command) {
  return std::find(commands.begin(), commands.begin() + count, command) != commands.begin() + count;
}

std::optional<TModuleFailure> ModuleCommandFailed(std::string_view text, std::string_view command,
                                                  const std::vector<std::string>& commands, std::int32_t count) {
  const bool unload = command.starts_with(kUnloadCommand);
  if (!unload && !command.starts_with(kLoadCommand)) return std::nullopt;
  const std::string_view answer = CommandAnswer(text, command, kShellPrompt);
  // The modules unloaded so far in this session, this one too: a note that one is absent may
  // come late, after a line that looked like the prompt.
  std::vector<std::string_view> unloaded;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string_view sent = commands[i];
    if (sent.starts_with(kUnloadCommand)) unloaded.push_back(sent.substr(kUnloadCommand.size()));
  }
  if (!(unload ? UnloadFailed(answer, unloaded) : LoadFailed(answer))) return std::nullopt;
  std::string_view module = command.substr(unload ? kUnloadCommand.size() : kLoadCommand.size());
  if (!unload && module.ends_with(kModuleFileSuffix)) module.remove_suffix(kModuleFileSuffix.size());
  return TModuleFailure{std::string(module), unload, answer};
}

std::vector<std::string_view> MissingModules(std::string_view listing) {
  std::vector<std::string_view> missing;
  for (std::string_view module : kNdasModules)
    if (!ListsModule(listing, module)) missing.push_back(module);
  return missing;
}

std::string ModuleFailureLine(std::string_view module, bool unload, std::string_view words, bool consoleWording) {
  return Joined({texts::kModuleFailedStart, module,
                 unload ? texts::kModuleNotUnloadedMiddle : texts::kModuleNotReloadedMiddle, words,
                 consoleWording ? texts::kModuleFailedEndCli : texts::kModuleFailedEnd});
}

std::string ModulesMissingLine(const std::vector<std::string_view>& missing) {
  const std::string_view start = missing.size() > 1 ? texts::kModulesMissingStart : texts::kModuleMissingStart;
  return Joined({start, JoinedList(missing, ", ", [](std::string_view m) { return m; }), texts::kModulesMissingEnd});
}
