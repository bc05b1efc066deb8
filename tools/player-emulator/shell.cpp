// The root shell's answers and the texts of a session without faults. Any thread.
#include "tools/player-emulator/shell.h"

#include "tools/player-emulator/faults.h"

namespace emu {
namespace {

constexpr std::string_view kLsmodHeader = "Module                  Size  Used by    Tainted: P";
constexpr std::string_view kLsmodHeaderCp1251 = "Модуль               Размер  Используется"_cp1251;
// Each module's line, in the order lsmod lists them (the last loaded first).
struct TListed {
  std::size_t Module;
  std::string_view Line, LineCp1251;
};
constexpr TListed kListed[] = {
    {2, "ndas_emu               51488   0  (unused)", "ndas_emu               51488   0  (не используется)"_cp1251},
    {1, "ndas_core             296032   0  [ndas_emu]", "ndas_core             296032   0  [ndas_emu]"},
    {0, "ndas_sal               42784   0  [ndas_emu ndas_core]", "ndas_sal               42784   0  [ndas_emu ndas_core]"},
};

// The module a command line names ("ndas_emu", "ndas_sal.o"); kModules.size() for another.
std::size_t ModuleOf(std::string_view name) {
  if (name.ends_with(".o")) name.remove_suffix(2);
  for (std::size_t i = 0; i < kModules.size(); ++i)
    if (kModules[i] == name) return i;
  return kModules.size();
}

// rmmod's words for a module that is not loaded.
std::string Absent(TModuleTool tool, std::string_view module) {
  switch (tool) {
    case TModuleTool::BusyBoxOld: return Cat({"rmmod: ", module, ": No such file or directory"});
    case TModuleTool::BusyBoxNew: return Cat({"rmmod: can't unload module '", module, "': No such file or directory"});
    case TModuleTool::Kmod: return Cat({"rmmod: ERROR: Module ", module, " is not currently loaded"});
    case TModuleTool::KmodOld: return Cat({"rmmod: ERROR: Module ", module, " does not exist in /proc/modules"});
    case TModuleTool::Modutils: break;
  }
  return Cat({"rmmod: module ", module, " is not loaded"});
}

// insmod's words for a module loaded already; File is what the command names ("ndas_sal.o").
std::string AlreadyIn(TModuleTool tool, std::string_view file) {
  const std::string_view module = file.substr(0, file.size() - 2);
  switch (tool) {
    case TModuleTool::BusyBoxOld: return Cat({"insmod: A module named ", module, " already exists"});
    case TModuleTool::BusyBoxNew: return Cat({"insmod: can't insert '", file, "': File exists"});
    case TModuleTool::Kmod:
    case TModuleTool::KmodOld: return Cat({"insmod: ERROR: could not insert module ", file, ": File exists"});
    case TModuleTool::Modutils: break;
  }
  return Cat({"insmod: a module named ", module, " already exists"});
}

// The shell's output for one command line, without the prompt; empty when it prints nothing.
std::string CommandOutput(std::string_view Line, bool Cp1251, TModuleTool Tool, TLoaded& Loaded) {
  if (Line.empty()) return "";
  // A successful rmmod prints nothing, in any language.
  if (StartsWith(Line, "/sbin/rmmod ")) {
    const std::string_view module = Line.substr(12);
    const std::size_t i = ModuleOf(module);
    if (i == kModules.size() || !Loaded[i]) return Absent(Tool, module);
    Loaded[i] = false;
    return "";
  }
  if (StartsWith(Line, "/sbin/insmod ")) {
    const std::string_view file = Line.substr(13);
    const std::size_t i = ModuleOf(file);
    if (i < kModules.size() && Loaded[i]) return AlreadyIn(Tool, file);
    if (i < kModules.size()) Loaded[i] = true;
    if (Cp1251) return Cat({"загрузка модуля "_cp1251, file, ": готово"_cp1251});
    // Only modutils says where it found the module; the others load without a word.
    return Tool == TModuleTool::Modutils ? Cat({"Using /lib/modules/2.4.22-em86xx/", file}) : "";
  }
  if (Line == "lsmod") {
    std::string out(Cp1251 ? kLsmodHeaderCp1251 : kLsmodHeader);
    for (const TListed& l : kListed)
      if (Loaded[l.Module]) out.append("\r\n").append(Cp1251 ? l.LineCp1251 : l.Line);
    return out;
  }
  return Cat({"sh: ", Line, ": not found"});
}

}  // namespace

std::string Cat(std::initializer_list<std::string_view> Parts) {
  std::string out;
  for (auto part : Parts) out += part;
  return out;
}

bool StartsWith(std::string_view S, std::string_view Prefix) {
  return S.substr(0, Prefix.size()) == Prefix;
}

std::string CommandReply(std::string_view Line, bool Cp1251, TFault Fault, TModuleTool Tool, TLoaded& Loaded) {
  const TLoaded before = Loaded;
  std::string output = CommandOutput(Line, Cp1251, Tool, Loaded);
  output = FaultyOutput(Line, Fault, Tool, std::move(output), before, Loaded);
  return (output.empty() ? "" : "\r\n" + output) + std::string(kPrompt);
}

std::vector<std::string> SessionTexts(bool Cp1251) {
  std::vector<std::string> texts;
  texts.push_back(std::string(Cp1251 ? kBannerCp1251 : kBanner) + std::string(kLoginPrompt));
  texts.emplace_back(kPasswordPrompt);
  texts.emplace_back(kPrompt);
  TLoaded loaded{true, true, true};
  for (std::size_t i = 0; i + 1 < kScript.size(); ++i)
    texts.push_back(CommandReply(kScript[i], Cp1251, TFault::None, TModuleTool::Modutils, loaded));
  return texts;
}

}  // namespace emu
