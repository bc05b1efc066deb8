// The player's side of the dialogue as text: its banner and prompts, where a split prompt is
// cut, the script the program sends, and what the root shell prints for each command line.
// Plain functions of their arguments; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/encoding/cp1251.h"
#include "tools/player-emulator/player_emulator.h"

namespace emu {

constexpr std::string_view kPrompt = "\r\n[root]:~# ";
constexpr std::string_view kLoginPrompt = "player login: ";
constexpr std::string_view kPasswordPrompt = "Password: ";
constexpr std::string_view kLoginIncorrect = "\r\nLogin incorrect\r\n";
constexpr std::string_view kBanner = "\r\nLinux 2.4.22-em86xx (player) (ttyp0)\r\n\r\n";
// 'я' is 0xFF in CP1251, so these carry 0xFF data bytes of their own.
constexpr std::string_view kBannerCp1251 =
    "\r\nМедиаплеер: ядро Linux 2.4.22, служба NDAS ждёт команд\r\n\r\n"_cp1251;

// Where each prompt is cut under SplitPrompt: inside "ogin:", "ssword:" and "root]:~#".
constexpr std::size_t kLoginCut = 9;    // "player lo" | "gin: "
constexpr std::size_t kPasswordCut = 4; // "Pass" | "word: "
constexpr std::size_t kPromptCut = 7;   // "\r\n[root" | "]:~# "

constexpr std::array<std::string_view, 8> kScript = {
    "/sbin/rmmod ndas_emu",  "/sbin/rmmod ndas_core",  "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    "lsmod",                 "exit",
};

// The three modules, in the order of the emulator's state (TPlayerEmulator's Loaded_).
constexpr std::array<std::string_view, 3> kModules = {"ndas_sal", "ndas_core", "ndas_emu"};
constexpr std::size_t kNdasEmu = 2;
using TLoaded = std::array<bool, 3>;

std::string Cat(std::initializer_list<std::string_view> Parts);
bool StartsWith(std::string_view S, std::string_view Prefix);

// What the shell writes for one command line under Fault, with Tool's module commands: its
// output, if any, after a line end, and the prompt. Loaded is the modules' state before, and
// after as the command leaves it.
std::string CommandReply(std::string_view Line, bool Cp1251, TFault Fault, TModuleTool Tool, TLoaded& Loaded);

}  // namespace emu
