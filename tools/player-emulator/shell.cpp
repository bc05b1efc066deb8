// The root shell's answers and the texts of a session without faults. Any thread.
#include "tools/player-emulator/shell.h"

#include "tools/player-emulator/faults.h"

namespace emu {
namespace {

constexpr std::string_view kLsmod =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_emu               51488   0  (unused)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]";
constexpr std::string_view kLsmodCp1251 =
    "Модуль               Размер  Используется\r\n"
    "ndas_emu               51488   0  (не используется)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]"_cp1251;

// The shell's output for one command line, without the prompt; empty when it prints nothing.
std::string CommandOutput(std::string_view Line, bool Cp1251) {
  if (Line.empty()) return "";
  // A successful rmmod prints nothing, in any language.
  if (StartsWith(Line, "/sbin/rmmod ")) return "";
  if (StartsWith(Line, "/sbin/insmod ")) {
    const std::string_view module = Line.substr(13);
    if (!Cp1251) return Cat({"Using /lib/modules/2.4.22-em86xx/", module});
    return Cat({"загрузка модуля "_cp1251, module, ": готово"_cp1251});
  }
  if (Line == "lsmod") return std::string(Cp1251 ? kLsmodCp1251 : kLsmod);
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

std::string CommandReply(std::string_view Line, bool Cp1251, TFault Fault) {
  const std::string output = FaultyOutput(Line, Fault, CommandOutput(Line, Cp1251));
  return (output.empty() ? "" : "\r\n" + output) + std::string(kPrompt);
}

std::vector<std::string> SessionTexts(bool Cp1251) {
  std::vector<std::string> texts;
  texts.push_back(std::string(Cp1251 ? kBannerCp1251 : kBanner) + std::string(kLoginPrompt));
  texts.emplace_back(kPasswordPrompt);
  texts.emplace_back(kPrompt);
  for (std::size_t i = 0; i + 1 < kScript.size(); ++i) texts.push_back(CommandReply(kScript[i], Cp1251, TFault::None));
  return texts;
}

}  // namespace emu
