// What the faults bring of their own: the texts a faulty player writes and the command output
// a fault changes. The dialogue (dialogue.cpp) decides when each is written. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/player-emulator/player_emulator.h"
#include "tools/player-emulator/shell.h"

namespace emu {

constexpr std::string_view kLastLogin = "\r\nLast login: Tue Dec 15 21:04:11 2026 on ttyp0\r\n";
// Notices that mention the password before a prompt that is not the password prompt.
constexpr std::string_view kPasswordNotice = "\r\nForgot the root password: see the sticker below the player\r\n";
constexpr std::string_view kNoPasswordNotice = "\r\nroot has no password: set one with passwd\r\n";
// One block of the NegotiationStorm fault: the terminal-type request again and again, each
// asking for an answer almost twice its size.
constexpr std::size_t kStormCommands = 4096;
constexpr int kStormReceiveBuffer = 4096;

// The Flood fault's console text: kFloodBytes or a line more.
std::string FloodText();

// What Fault writes right after the login prompt (Login) or the password prompt: nothing but
// under PromptOsc and PromptCharset.
std::string_view AfterPrompt(TFault Fault, bool Login);

// Output as Fault changes it for the command Line, with the modules' state Loaded as the fault
// leaves it (Before: as it was before the command); Output itself under the other faults.
std::string FaultyOutput(std::string_view Line, TFault Fault, TModuleTool Tool, std::string Output,
                         const TLoaded& Before, TLoaded& Loaded);

}  // namespace emu
