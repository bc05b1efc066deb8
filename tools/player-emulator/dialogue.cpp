// The player's dialogue: the negotiation, the login, the root shell and the close after
// "exit", and where each fault departs from it. A connection's own thread only.
#include "tools/player-emulator/session.h"

#include <mutex>
#include <utility>

#include "tools/player-emulator/faults.h"
#include "tools/player-emulator/shell.h"

namespace emu {

void TPlayerEmulator::TSession::Dialogue() {
  if (Fault() == TFault::Silence) {
    for (;;) Pump(kPollSliceMs);
  }
  if (Fault() == TFault::NegotiationStorm) {
    // A small player's small buffer: the client's answers fill it soon, and then its own.
    net::SetReceiveBuffer(Socket_, kStormReceiveBuffer);
    std::string block;
    for (std::size_t i = 0; i < kStormCommands; ++i) block += Bytes({kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe});
    // SendAll waits while the client's side is full, and ends with the client's close.
    for (;;) SendAll(block);
  }
  Negotiate();
  if (Fault() == TFault::Drip) {
    for (;;) {
      WriteText(".");
      PumpFor(kDripPause);
    }
  }
  if (Fault() == TFault::PasswordInBanner) {
    WriteText(kPasswordNotice);
    PumpFor(kSplitPause);
  }
  const bool cp1251 = Fault() == TFault::Cp1251Output;
  std::string banner(cp1251 ? kBannerCp1251 : kBanner);
  if (Fault() == TFault::Flood) {
    WriteText(banner + FloodText());
    // Its own write after a pause, so a client that keeps up reads the prompt whole.
    PumpFor(kSplitPause);
    banner.clear();
  }
  const std::size_t cut = banner.size() + kLoginCut;
  WritePrompt(banner.append(kLoginPrompt).append(AfterPrompt(Fault(), true)), cut);
  for (;;) {
    const std::string name = NextLine();
    if (Fault() == TFault::CloseAfterLogin) return;
    if (Fault() == TFault::RootWithoutPassword && name == "root") break;
    WritePrompt(std::string(kPasswordPrompt).append(AfterPrompt(Fault(), false)), kPasswordCut);
    const std::string password = NextLine();
    if (Fault() == TFault::LoginIncorrectClose) {
      WriteText(kLoginIncorrect);
      return;
    }
    if (Fault() != TFault::WrongPassword && name == "root" && password == Options().Password) break;
    WritePrompt(std::string(kLoginIncorrect) + std::string(kLoginPrompt),
                kLoginIncorrect.size() + kLoginCut);
  }
  if (Fault() == TFault::LastLogin) {
    WriteText(std::string(kLastLogin));
    PumpFor(kSplitPause);
  }
  const std::string_view greeting = Fault() == TFault::LastLoginWithPrompt   ? kLastLogin
                                    : Fault() == TFault::RootWithoutPassword ? kNoPasswordNotice
                                                                             : "";
  WritePrompt(Cat({greeting, kPrompt}), greeting.size() + kPromptCut);
  for (int count = 1;; ++count) {
    const std::string command = NextLine();
    if (Fault() == TFault::ResetMidScript && count == 3) Reset();
    const bool resetsNow = Fault() == TFault::ResetAfterRmmod || (Fault() == TFault::ResetAfterRmmodOnce && Index_ == 0);
    if (resetsNow && count == 1) Reset();
    if (command == "exit") return;
    const std::string reply = Reply(command, cp1251);
    if (Fault() == TFault::UnloadThenResetOnce && Index_ == 0 && count == 1) Reset();
    if (Fault() == TFault::CloseAfterLsmod && command == "lsmod") {
      WriteText(reply.substr(0, reply.size() - kPrompt.size()));
      return;
    }
    if (Fault() == TFault::LsmodSplit && command == "lsmod") {
      // Up to the end of the list's first module line; the rest comes with the prompt.
      const std::size_t cut = reply.find("\r\n", reply.find("ndas_emu")) + 2;
      WriteText(reply.substr(0, cut));
      PumpFor(kSplitPause);
      WriteText(reply.substr(cut));
      continue;
    }
    WritePrompt(reply, reply.size() - kPrompt.size() + kPromptCut);
  }
}

// Sends the options and waits for the answers (bounded) as a telnetd does before login.
void TPlayerEmulator::TSession::Negotiate() {
  WriteRaw(NegotiationBytes(Options().AskTerminalType));
  Stream_.NegotiationSent();
  const auto deadline = std::chrono::steady_clock::now() + kNegotiationLimit;
  while (Stream_.Negotiating() && std::chrono::steady_clock::now() < deadline) Pump(kPollSliceMs);
}

// A prompt (with what precedes it) in one write, or cut at Cut under SplitPrompt.
void TPlayerEmulator::TSession::WritePrompt(const std::string& Text, std::size_t Cut) {
  if (Fault() != TFault::SplitPrompt) return WriteText(Text);
  WriteText(Text.substr(0, Cut));
  PumpFor(kSplitPause);
  WriteText(Text.substr(Cut));
}

// The modules' state is the emulator's, for every connection alike.
std::string TPlayerEmulator::TSession::Reply(std::string_view Line, bool Cp1251) {
  std::lock_guard lock(Owner_.Mutex_);
  return CommandReply(Line, Cp1251, Fault(), Options().Tool, Owner_.Loaded_);
}

void TPlayerEmulator::TSession::WriteText(std::string_view Text) {
  // An echoing player's echo goes out before whatever it writes next.
  WriteRaw(TelnetEscaped(std::exchange(Echo_, std::string()) + std::string(Text)));
}

}  // namespace emu
