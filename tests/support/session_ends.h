// The ways a restart session can end other than a plain restart, and the greetings, echoes and
// module lists that must not spoil one, as the emulator plays them: each row's fault, the last
// log entries the window must show once the session has ended by itself, and the lines the
// player got. The core session suite, both window suites and the console program's run this one
// table. Any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/unit1.h"
#include "platform/encoding/cp1251.h"
#include "tests/support/dialogue.h"
#include "tests/support/user_texts.h"
#include "tools/player-emulator/player_emulator.h"

namespace sessionends {

// The settings file the windows are told about, and the limits they are given: long enough that
// a player who answers at once is never cut off, Wine's slower start and a busy machine
// included. The session's own short limit goes only to the row that tests it; every other row
// keeps the program's, so that a slow machine (a storm that takes Wine long to fill its buffers)
// never makes it strike first.
inline const std::string kSettingsFile = "C:\\Users\\\xC8\xE2\xE0\xED\\AppData\\Roaming\\ndas-restart\\settings.ini";
inline constexpr int kSilenceLimitMs = 2000;
inline constexpr int kSessionLimitMs = 8000;
static_assert(emu::kDripPause.count() * 4 < kSilenceLimitMs, "a dripping player is never silent long enough");

// The user's words, from the golden file.
inline const std::string kRestarted = usertexts::Cp1251("Restarted");
inline const std::string kInterrupted = usertexts::Cp1251("Interrupted");
inline const std::string kSeparator = usertexts::Cp1251("Separator");
// The last line once a module was unloaded and lsmod did not confirm all three again: the
// windows' wording, and the console program's.
inline const std::string kMayBeWithoutNdas = usertexts::Cp1251("MayBeWithoutNdas");
inline const std::string kMayBeWithoutNdasCli = usertexts::Cp1251("MayBeWithoutNdasCli");
// What the emulator's lsmod prints with all three modules loaded.
inline const std::string kEmulatorModuleList =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_emu               51488   0  (unused)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]";

// The lines a player got, given the password the suite set.
using TLines = std::function<std::vector<std::string>(const std::string& password)>;

// The first Count lines of a whole session: the user name, the password, then the commands.
inline TLines FirstLines(std::size_t count) {
  return [count](const std::string& password) {
    std::vector<std::string> lines = dialogue::ClientLines(password);
    lines.resize(count);
    return lines;
  };
}
inline TLines AllLines() { return FirstLines(dialogue::ClientLines("").size()); }
// The lines of a first session, then those of the second.
inline TLines Then(TLines first, TLines second) {
  return [first, second](const std::string& password) {
    std::vector<std::string> lines = first(password);
    for (std::string& line : second(password)) lines.push_back(std::move(line));
    return lines;
  };
}

struct TEndCase {
  const char* Name;
  emu::TFault Fault;
  std::vector<std::string> Tail;  // the last entries of the log, the separator last
  TLines Lines;
  int SessionLimitMs = ::kSessionLimitMs;  // the program's own, but for the row that tests it
  int Sessions = 1;  // connections the emulator serves; later connects are refused
  emu::TModuleTool Tool = emu::TModuleTool::Modutils;  // whose words rmmod and insmod answer in
};

// A module whose command the player answered with a failure, in the windows' words: rmmod's
// (Unload) or insmod's, with the player's words.
inline std::string ModuleFailed(std::string_view module, bool unload, std::string_view words) {
  return usertexts::Cp1251("ModuleFailedStart") + std::string(module) +
         usertexts::Cp1251(unload ? "ModuleNotUnloadedMiddle" : "ModuleNotReloadedMiddle") + std::string(words) +
         usertexts::Cp1251("ModuleFailedEnd");
}

// An entry as the console program words it: it says to run the program again where the windows
// say to press the button.
inline std::string ForConsole(const std::string& entry) {
  if (entry == kMayBeWithoutNdas) return kMayBeWithoutNdasCli;
  const std::string end = usertexts::Cp1251("ModuleFailedEnd");
  if (entry.ends_with(end)) return entry.substr(0, entry.size() - end.size()) + usertexts::Cp1251("ModuleFailedEndCli");
  return entry;
}

// Entries one after another, the separator last.
inline std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const std::vector<std::string>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::vector<std::string> Tail(std::initializer_list<std::string_view> lines) {
  std::vector<std::string> out(lines.begin(), lines.end());
  out.emplace_back(kSeparator);
  return out;
}

// The log of a whole session against a player whose ndas_emu was out: rmmod ndas_emu answered
// Absent, and insmod said where it found each module (modutils, UsingNotes) or nothing.
inline std::vector<std::string> AbsentEmuSessionLog(const std::string& absent, bool usingNotes) {
  std::vector<std::string> texts = emu::SessionTexts();
  texts.at(3) = "\r\n" + absent + dialogue::kShellPrompt;
  if (!usingNotes)
    for (std::size_t i = 6; i <= 8; ++i) texts.at(i) = dialogue::kShellPrompt;
  return dialogue::FullSessionLog(texts);
}

inline const std::vector<TEndCase>& Cases() {
  static const std::string refused =
      usertexts::Cp1251("PasswordRefusedStart") + kSettingsFile + usertexts::Cp1251("PasswordRefusedEnd");
  // The limits above, as the golden lines name them.
  static_assert(kSilenceLimitMs == 2000 && kSessionLimitMs == 8000, "the golden lines Silence2 and SessionLimit8");
  static const std::string silent = usertexts::Cp1251("Silence2");
  static const std::string tooLong = usertexts::Cp1251("SessionLimit8");
  // lsmod without one module, and without all three.
  static const std::string missingOne = usertexts::Cp1251("ModulesMissing1");
  static const std::string missingAll = usertexts::Cp1251("ModulesMissing3");
  // A player without a password prompt gets the user name and the script, never the password.
  const TLines withoutPassword = [](const std::string&) {
    std::vector<std::string> lines = {dialogue::kUserName};
    lines.insert(lines.end(), dialogue::kScript.begin(), dialogue::kScript.end());
    return lines;
  };
  const std::string retry = usertexts::Cp1251("SessionRetry");
  // The emulator's whole session as the log shows it, and its first three entries: up to the
  // first rmmod, which a reset right after cuts short.
  const std::vector<std::string> whole = dialogue::FullSessionLog(emu::SessionTexts());
  const std::vector<std::string> upToRmmod(whole.begin(), whole.begin() + 3);
  static const std::vector<TEndCase> cases = {
      {"WrongPassword", emu::TFault::WrongPassword, Tail({refused, kInterrupted}), FirstLines(2)},
      {"Silence", emu::TFault::Silence, Tail({silent, kInterrupted}), FirstLines(0)},
      {"CloseAfterLogin", emu::TFault::CloseAfterLogin, Tail({dialogue::Trimmed(emu::SessionTexts()[0]) + dialogue::kUserName, kInterrupted}), FirstLines(1)},
      // Cut short after a module went out: connected again once, and cut short again.
      {"ResetMidScript", emu::TFault::ResetMidScript, Tail({kInterrupted, kMayBeWithoutNdas}),
       Then(FirstLines(5), FirstLines(5)), ::kSessionLimitMs, 2},
      {"LsmodMissingOne", emu::TFault::LsmodMissingOne, Tail({missingOne, kMayBeWithoutNdas}), AllLines()},
      // insmod's own failure words are named.
      {"LsmodNone", emu::TFault::LsmodNone,
       Tail({ModuleFailed("ndas_sal", false, "insmod: ndas_sal.o: init_module: No such device"), kMayBeWithoutNdas}),
       AllLines()},
      {"LsmodLookalikes", emu::TFault::LsmodLookalikes,
       Tail({missingAll, kMayBeWithoutNdas}), AllLines()},
      {"LsmodSplit", emu::TFault::LsmodSplit, Tail({kRestarted}), AllLines()},
      {"LastLogin", emu::TFault::LastLogin, Tail({kRestarted}), AllLines()},
      {"LastLoginWithPrompt", emu::TFault::LastLoginWithPrompt, Tail({kRestarted}), AllLines()},
      // The player dropped the connection before "exit" could go out: the script is not done, and
      // what it printed last is shown.
      {"CloseAfterLsmod", emu::TFault::CloseAfterLsmod, Tail({kEmulatorModuleList, kInterrupted, kMayBeWithoutNdas}),
       Then(FirstLines(9), FirstLines(9)), ::kSessionLimitMs, 2},
      // A module the player kept: no restart, whatever lsmod lists, and no word of a player without
      // NDAS, since all three are listed.
      {"ModulesBusy", emu::TFault::ModulesBusy,
       Tail({ModuleFailed("ndas_emu", true, "rmmod: ndas_emu: Device or resource busy")}), AllLines()},
      {"OneModuleBusy", emu::TFault::OneModuleBusy,
       Tail({ModuleFailed("ndas_sal", true, "rmmod: ndas_sal: Device or resource busy")}), AllLines()},
      // A warning, and a module that was not there to unload, are no failure.
      {"TaintWarnings", emu::TFault::TaintWarnings, Tail({kRestarted}), AllLines()},
      {"NotLoadedBefore", emu::TFault::NotLoadedBefore, Tail({kRestarted}), AllLines()},
      {"LoginIncorrectClose", emu::TFault::LoginIncorrectClose, Tail({"Login incorrect", refused, kInterrupted}),
       FirstLines(2)},
      // A reset right after the first rmmod: the second session restarts.
      {"ResetAfterRmmodOnce", emu::TFault::ResetAfterRmmodOnce, Joined({upToRmmod, {retry}, whole}),
       Then(FirstLines(3), AllLines()), ::kSessionLimitMs, 2},
      {"ResetAfterRmmod", emu::TFault::ResetAfterRmmod,
       Joined({upToRmmod, {retry}, upToRmmod, Tail({kInterrupted, kMayBeWithoutNdas})}),
       Then(FirstLines(3), FirstLines(3)), ::kSessionLimitMs, 2},
      // The second connect refused: the player may be without NDAS, and the last line says so.
      {"ResetAfterRmmodThenRefused", emu::TFault::ResetAfterRmmod,
       Joined({upToRmmod, {retry, usertexts::Cp1251("ConnectFailed"), usertexts::Cp1251("ConnectRefused"),
                           kMayBeWithoutNdas}}),
       FirstLines(3)},
      // A run whose first session was cut after it unloaded ndas_emu, and a player whose ndas_emu
      // was out before the run: rmmod says the module is absent in its tool's words, which is no
      // failure, and the run restarts.
      {"BusyBoxOldRetry", emu::TFault::UnloadThenResetOnce,
       Joined({upToRmmod, {retry}, AbsentEmuSessionLog("rmmod: ndas_emu: No such file or directory", false)}),
       Then(FirstLines(3), AllLines()), ::kSessionLimitMs, 2, emu::TModuleTool::BusyBoxOld},
      {"BusyBoxOldOut", emu::TFault::NotLoadedBefore,
       AbsentEmuSessionLog("rmmod: ndas_emu: No such file or directory", false), AllLines(), ::kSessionLimitMs, 1,
       emu::TModuleTool::BusyBoxOld},
      {"BusyBoxNewRetry", emu::TFault::UnloadThenResetOnce,
       Joined({upToRmmod, {retry},
               AbsentEmuSessionLog("rmmod: can't unload module 'ndas_emu': No such file or directory", false)}),
       Then(FirstLines(3), AllLines()), ::kSessionLimitMs, 2, emu::TModuleTool::BusyBoxNew},
      {"BusyBoxNewOut", emu::TFault::NotLoadedBefore,
       AbsentEmuSessionLog("rmmod: can't unload module 'ndas_emu': No such file or directory", false), AllLines(),
       ::kSessionLimitMs, 1, emu::TModuleTool::BusyBoxNew},
      {"KmodRetry", emu::TFault::UnloadThenResetOnce,
       Joined({upToRmmod, {retry}, AbsentEmuSessionLog("rmmod: ERROR: Module ndas_emu is not currently loaded", false)}),
       Then(FirstLines(3), AllLines()), ::kSessionLimitMs, 2, emu::TModuleTool::Kmod},
      {"KmodOut", emu::TFault::NotLoadedBefore,
       AbsentEmuSessionLog("rmmod: ERROR: Module ndas_emu is not currently loaded", false), AllLines(),
       ::kSessionLimitMs, 1, emu::TModuleTool::Kmod},
      {"KmodOldRetry", emu::TFault::UnloadThenResetOnce,
       Joined({upToRmmod, {retry},
               AbsentEmuSessionLog("rmmod: ERROR: Module ndas_emu does not exist in /proc/modules", false)}),
       Then(FirstLines(3), AllLines()), ::kSessionLimitMs, 2, emu::TModuleTool::KmodOld},
      {"KmodOldOut", emu::TFault::NotLoadedBefore,
       AbsentEmuSessionLog("rmmod: ERROR: Module ndas_emu does not exist in /proc/modules", false), AllLines(),
       ::kSessionLimitMs, 1, emu::TModuleTool::KmodOld},
      {"ModutilsRetry", emu::TFault::UnloadThenResetOnce,
       Joined({upToRmmod, {retry}, AbsentEmuSessionLog("rmmod: module ndas_emu is not loaded", true)}),
       Then(FirstLines(3), AllLines()), ::kSessionLimitMs, 2, emu::TModuleTool::Modutils},
      {"ModutilsOut", emu::TFault::NotLoadedBefore, AbsentEmuSessionLog("rmmod: module ndas_emu is not loaded", true),
       AllLines(), ::kSessionLimitMs, 1, emu::TModuleTool::Modutils},
      // A shell without /sbin/rmmod names the command, not the module: a failure, in its words.
      {"RmmodMissingAsh", emu::TFault::RmmodMissing,
       Tail({ModuleFailed("ndas_emu", true, "-sh: /sbin/rmmod: not found")}), AllLines(), ::kSessionLimitMs, 1,
       emu::TModuleTool::BusyBoxNew},
      {"RmmodMissingBash", emu::TFault::RmmodMissing,
       Tail({ModuleFailed("ndas_emu", true, "-bash: /sbin/rmmod: No such file or directory")}), AllLines(),
       ::kSessionLimitMs, 1, emu::TModuleTool::Kmod},
      // The player's words in the outcome line stop at 200 characters, with an ellipsis.
      {"LongAnswer", emu::TFault::LongAnswer,
       Tail({ModuleFailed("ndas_emu", true,
                          "rmmod: ERROR: Module ndas_emu is in use by: holder_000 holder_001 holder_002 holder_003 "
                          "holder_004 holder_005 holder_006 holder_007 holder_008 holder_009 holder_010 holder_011 "
                          "holder_012 holder_013 ho" +
                              usertexts::Cp1251("CutMark"))}),
       AllLines()},
      // How the network cuts the player's text into reads means nothing.
      {"SplitPrompt", emu::TFault::SplitPrompt, Tail({kRestarted}), AllLines()},
      {"BytePerWrite", emu::TFault::BytePerWrite, Tail({kRestarted}), AllLines()},
      {"PasswordInBanner", emu::TFault::PasswordInBanner, Tail({kRestarted}), AllLines()},
      {"Echo", emu::TFault::Echo, Tail({kRestarted}), AllLines()},
      {"RootWithoutPassword", emu::TFault::RootWithoutPassword, Tail({kRestarted}), withoutPassword},
      // A player that never reads takes no line: it is as silent as one that never writes.
      {"NegotiationStorm", emu::TFault::NegotiationStorm, Tail({silent, kInterrupted}), FirstLines(0)},
      {"Drip", emu::TFault::Drip, Tail({tooLong, kInterrupted}), FirstLines(0), kSessionLimitMs},
      // A prompt followed by a window title or a terminal reset still waits for its answer.
      {"PromptOsc", emu::TFault::PromptOsc, Tail({kRestarted}), AllLines()},
      {"PromptCharset", emu::TFault::PromptCharset, Tail({kRestarted}), AllLines()},
  };
  return cases;
}

}  // namespace sessionends
