// The ways a restart session can end other than a plain restart, and the greetings and module
// lists that must not spoil one, as the emulator plays them: each row's fault and the last log
// entries the window must show once the session has ended by itself. Both window suites run this
// one table. Any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts.h"
#include "tools/player-emulator/player_emulator.h"

namespace sessionends {

// The settings file the windows are told about, and the silence limit they are given: long
// enough that a player who answers at once is never cut off, Wine's slower start included.
inline const std::string kSettingsFile = "C:\\Users\\\xC8\xE2\xE0\xED\\AppData\\Roaming\\ndas-restart\\settings.ini";
inline constexpr int kSilenceLimitMs = 2000;

struct TEndCase {
  const char* Name;
  emu::TFault Fault;
  std::vector<std::string> Tail;  // the last entries of the log, the separator last
};

inline std::vector<std::string> Tail(std::initializer_list<std::string_view> lines) {
  std::vector<std::string> out(lines.begin(), lines.end());
  out.emplace_back(texts::kSeparator);
  return out;
}

inline std::string Missing(std::string_view modules) {
  return std::string(texts::kModulesMissingStart) + std::string(modules) + std::string(texts::kModulesMissingEnd);
}

inline const std::vector<TEndCase>& Cases() {
  static const std::string refused =
      std::string(texts::kPasswordRefusedStart) + kSettingsFile + std::string(texts::kPasswordRefusedEnd);
  static const std::string silent =
      std::string(texts::kSilenceStart) + std::to_string(kSilenceLimitMs / 1000) + std::string(texts::kSilenceEnd);
  static const std::vector<TEndCase> cases = {
      {"WrongPassword", emu::TFault::WrongPassword, Tail({refused, texts::kInterrupted})},
      {"Silence", emu::TFault::Silence, Tail({silent, texts::kInterrupted})},
      {"CloseAfterLogin", emu::TFault::CloseAfterLogin, Tail({"player login:root", texts::kInterrupted})},
      {"ResetMidScript", emu::TFault::ResetMidScript, Tail({texts::kInterrupted})},
      {"LsmodMissingOne", emu::TFault::LsmodMissingOne, Tail({Missing("ndas_emu")})},
      {"LsmodNone", emu::TFault::LsmodNone, Tail({Missing("ndas_sal, ndas_core, ndas_emu")})},
      {"LsmodLookalikes", emu::TFault::LsmodLookalikes, Tail({Missing("ndas_sal, ndas_core, ndas_emu")})},
      {"LsmodSplit", emu::TFault::LsmodSplit, Tail({texts::kRestarted})},
      {"LastLogin", emu::TFault::LastLogin, Tail({texts::kRestarted})},
      {"LastLoginWithPrompt", emu::TFault::LastLoginWithPrompt, Tail({texts::kRestarted})},
  };
  return cases;
}

}  // namespace sessionends
