// The faults' names for the CLI, their texts and the command output they change. Any thread.
#include "tools/player-emulator/faults.h"

#include <array>
#include <utility>

#include "tools/player-emulator/shell.h"

namespace emu {
namespace {

// The size is written by hand and must match the rows. A row too many does not compile, but a row
// too few leaves a zero-valued entry with an empty name, which FaultFromName would then match for
// an empty string.
constexpr std::array<std::pair<TFault, std::string_view>, 31> kFaultNames = {{
    {TFault::None, "none"},
    {TFault::WrongPassword, "wrong-password"},
    {TFault::CloseAfterLogin, "close-after-login"},
    {TFault::ResetMidScript, "reset-mid-script"},
    {TFault::Silence, "silence"},
    {TFault::SplitPrompt, "split-prompt"},
    {TFault::BytePerWrite, "byte-per-write"},
    {TFault::Flood, "flood"},
    {TFault::Cp1251Output, "cp1251-output"},
    {TFault::LastLogin, "last-login"},
    {TFault::LastLoginWithPrompt, "last-login-with-prompt"},
    {TFault::LsmodMissingOne, "lsmod-missing-one"},
    {TFault::LsmodNone, "lsmod-none"},
    {TFault::LsmodLookalikes, "lsmod-lookalikes"},
    {TFault::LsmodSplit, "lsmod-split"},
    {TFault::PasswordInBanner, "password-in-banner"},
    {TFault::Echo, "echo"},
    {TFault::RootWithoutPassword, "root-without-password"},
    {TFault::NegotiationStorm, "negotiation-storm"},
    {TFault::Drip, "drip"},
    {TFault::CloseAfterLsmod, "close-after-lsmod"},
    {TFault::ModulesBusy, "modules-busy"},
    {TFault::OneModuleBusy, "one-module-busy"},
    {TFault::TaintWarnings, "taint-warnings"},
    {TFault::NotLoadedBefore, "not-loaded-before"},
    {TFault::LoginIncorrectClose, "login-incorrect-close"},
    {TFault::ResetAfterRmmodOnce, "reset-after-rmmod-once"},
    {TFault::ResetAfterRmmod, "reset-after-rmmod"},
    {TFault::UnloadThenResetOnce, "unload-then-reset-once"},
    {TFault::RmmodMissing, "rmmod-missing"},
    {TFault::LongAnswer, "long-answer"},
}};

constexpr std::array<std::pair<TModuleTool, std::string_view>, 5> kToolNames = {{
    {TModuleTool::Modutils, "modutils"},
    {TModuleTool::BusyBoxOld, "busybox-old"},
    {TModuleTool::BusyBoxNew, "busybox-new"},
    {TModuleTool::Kmod, "kmod"},
    {TModuleTool::KmodOld, "kmod-old"},
}};

// The faults of what follows a prompt.
constexpr std::array<std::pair<TFault, std::string_view>, 2> kPromptFaultNames = {{
    {TFault::PromptOsc, "prompt-osc"},
    {TFault::PromptCharset, "prompt-charset"},
}};

constexpr std::string_view kLsmodHeader = "Module                  Size  Used by    Tainted: P";
// ndas_emu has no line here, while the other two modules are listed as usual.
constexpr std::string_view kLsmodMissingOne =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_core             296032   0  (unused)\r\n"
    "ndas_sal               42784   0  [ndas_core]";
// Each real name appears only inside a longer one (ndas_emu in ndas_emu_old, ndas_core in
// xndas_core) or in the last column of usb_storage. A client that searches the text for a bare
// name finds all three modules, though none has a line of its own.
constexpr std::string_view kLsmodLookalikes =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_emu_old           51488   0  (unused)\r\n"
    "xndas_core            296032   0  [ndas_emu_old]\r\n"
    "ndas_sal2              42784   0  [ndas_emu_old xndas_core]\r\n"
    "usb_storage            61792   1  [ndas_sal ndas_core ndas_emu]";

}  // namespace

// A value in neither table also gives "none", so the result alone does not tell it from
// TFault::None.
std::string_view FaultName(TFault Fault) {
  for (const auto& [F, Name] : kFaultNames)
    if (F == Fault) return Name;
  for (const auto& [F, Name] : kPromptFaultNames)
    if (F == Fault) return Name;
  return "none";
}

// The match is exact and case-sensitive over both tables. An unknown or empty name gives nullopt,
// not TFault::None, so the caller can tell a typing error from "none".
std::optional<TFault> FaultFromName(std::string_view Name) {
  for (const auto& [F, N] : kFaultNames)
    if (N == Name) return F;
  for (const auto& [F, N] : kPromptFaultNames)
    if (N == Name) return F;
  return std::nullopt;
}

std::string_view ToolName(TModuleTool Tool) {
  for (const auto& [T, Name] : kToolNames)
    if (T == Tool) return Name;
  return "modutils";
}

std::optional<TModuleTool> ToolFromName(std::string_view Name) {
  for (const auto& [T, N] : kToolNames)
    if (N == Name) return T;
  return std::nullopt;
}

// Terminal sequences that the dialogue appends to a prompt, so the prompt's text is not the last
// thing received. Login tells the login prompt from the password prompt, which get different
// window titles under PromptOsc. Other faults append nothing.
std::string_view AfterPrompt(TFault Fault, bool Login) {
  if (Fault == TFault::PromptOsc) return Login ? "\x1B]0;player\x07" : "\x1B]0;x\x07";
  if (Fault == TFault::PromptCharset) return "\x1B(B\x1B[m";
  return "";
}

std::string FloodText() {
  std::string out;
  // The loop stops at the first line that reaches kFloodBytes, so the text may run over by part of
  // a line. A line is at most 52 bytes even with a ten-digit block number, so 64 spare bytes avoid
  // a reallocation.
  out.reserve(kFloodBytes + 64);
  for (unsigned n = 0; out.size() < kFloodBytes; ++n) {
    out += "ndas: probing unit " + std::to_string(n % 64) + ", block " + std::to_string(n) +
           ": no medium\r\n";
  }
  return out;
}

// Takes the normal answer to Line and returns it, or the fault's answer in its place. Where the
// fault means the command had no effect, Loaded is put back to Before, so that later commands
// agree with what the client was told.
std::string FaultyOutput(std::string_view Line, TFault Fault, TModuleTool Tool, std::string Output,
                         const TLoaded& Before, TLoaded& Loaded) {
  const bool insmod = StartsWith(Line, "/sbin/insmod ");
  const bool rmmod = StartsWith(Line, "/sbin/rmmod ");
  // 13 and 12 are the lengths of the two prefixes: "/sbin/insmod ndas_sal.o" gives "ndas_sal.o",
  // "/sbin/rmmod ndas_sal" gives "ndas_sal". Another command keeps its whole line.
  const std::string_view module = Line.substr(insmod ? 13 : rmmod ? 12 : 0);
  // A module that failed to load is out.
  const auto failed = [&] {
    // insmod names the object file and kModules the bare module, hence the ".o" before comparing.
    // Loaded is indexed as kModules is.
    for (std::size_t i = 0; i < kModules.size(); ++i)
      if (Cat({kModules[i], ".o"}) == module) Loaded[i] = false;
    return Cat({"insmod: ", module, ": init_module: No such device"});
  };
  // A module in use stays loaded: it cannot go out, and so cannot come in again.
  const auto busy = [&] {
    Loaded = Before;
    // Anything but rmmod is worded as insmod, so call this only for those two commands.
    return rmmod ? Cat({"rmmod: ", module, ": Device or resource busy"}) : Cat({"insmod: ", module, ": File exists"});
  };
  switch (Fault) {
    case TFault::ModulesBusy:
      return rmmod || insmod ? busy() : Output;
    case TFault::OneModuleBusy:
      return Line == "/sbin/rmmod ndas_sal" || Line == "/sbin/insmod ndas_sal.o" ? busy() : Output;
    case TFault::RmmodMissing: {
      if (!rmmod) return Output;
      Loaded = Before;
      const bool bash = Tool == TModuleTool::Kmod || Tool == TModuleTool::KmodOld;
      // The shell reports the missing program, in bash's wording for the kmod tools and in sh's
      // for the others.
      return std::string(bash ? "-bash: /sbin/rmmod: No such file or directory" : "-sh: /sbin/rmmod: not found");
    }
    case TFault::LongAnswer: {
      if (Line != "/sbin/rmmod ndas_emu") return Output;
      Loaded = Before;
      std::string out = "rmmod: ERROR: Module ndas_emu is in use by:";
      // Pads to three digits, 7 as "007" and 42 as "042". A hundred names of 11 characters after
      // the 43 of the opening make one line of 1143.
      for (int i = 0; i < 100; ++i) out += " holder_" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
      return out;
    }
    case TFault::TaintWarnings:
      if (!insmod) return Output;
      // The module still loads, as Loaded is left alone. The last line drops the ".o", so
      // "ndas_sal.o" is reported as "ndas_sal".
      return Cat({"Warning: loading /lib/modules/2.4.22-em86xx/", module,
                  " will taint the kernel: no license\r\n"
                  "  See the kernel's documentation for information about tainted modules\r\n"
                  "Module ", module.substr(0, module.size() - 2), " loaded, with warnings"});
    case TFault::LsmodMissingOne:
      // insmod ndas_emu.o says what it says when it loads; only lsmod tells it is not in.
      if (Line == "/sbin/insmod ndas_emu.o") Loaded[kNdasEmu] = false;
      // A fixed list, whatever Loaded holds.
      if (Line == "lsmod") return std::string(kLsmodMissingOne);
      return Output;
    case TFault::LsmodNone:
      if (insmod) return failed();
      if (Line == "lsmod") return std::string(kLsmodHeader);
      return Output;
    case TFault::LsmodLookalikes:
      return Line == "lsmod" ? std::string(kLsmodLookalikes) : Output;
    // Faults that act in the dialogue itself, such as Silence or Drip, leave the command's answer
    // as it is.
    default:
      return Output;
  }
}

}  // namespace emu
