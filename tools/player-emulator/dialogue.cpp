// The player's dialogue: the negotiation, the login, the root shell and the close after
// "exit", and where each fault departs from it. The serving thread only.
#include "tools/player-emulator/session.h"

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
    sock::SetOption(Socket_, SOL_SOCKET, SO_RCVBUF, kStormReceiveBuffer);
    std::string Block;
    for (std::size_t I = 0; I < kStormCommands; ++I) Block += Bytes({kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe});
    // SendAll waits while the client's side is full, and ends with the client's close.
    for (;;) SendAll(Block);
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
  const bool Cp1251 = Fault() == TFault::Cp1251Output;
  std::string Banner(Cp1251 ? kBannerCp1251 : kBanner);
  if (Fault() == TFault::Flood) {
    WriteText(Banner + FloodText());
    // Its own write after a pause, so a client that keeps up reads the prompt whole.
    PumpFor(kSplitPause);
    Banner.clear();
  }
  const std::size_t Cut = Banner.size() + kLoginCut;
  WritePrompt(Banner.append(kLoginPrompt), Cut);
  for (;;) {
    const std::string Name = NextLine();
    if (Fault() == TFault::CloseAfterLogin) return;
    if (Fault() == TFault::RootWithoutPassword && Name == "root") break;
    WritePrompt(std::string(kPasswordPrompt), kPasswordCut);
    const std::string Password = NextLine();
    if (Fault() != TFault::WrongPassword && Name == "root" && Password == Options().Password) break;
    WritePrompt(std::string(kLoginIncorrect) + std::string(kLoginPrompt),
                kLoginIncorrect.size() + kLoginCut);
  }
  if (Fault() == TFault::LastLogin) {
    WriteText(std::string(kLastLogin));
    PumpFor(kSplitPause);
  }
  const std::string_view Greeting = Fault() == TFault::LastLoginWithPrompt   ? kLastLogin
                                    : Fault() == TFault::RootWithoutPassword ? kNoPasswordNotice
                                                                             : "";
  WritePrompt(Cat({Greeting, kPrompt}), Greeting.size() + kPromptCut);
  for (int Count = 1;; ++Count) {
    const std::string Command = NextLine();
    if (Fault() == TFault::ResetMidScript && Count == 3) Reset();
    if (Command == "exit") return;
    const std::string Reply = CommandReply(Command, Cp1251, Fault());
    if (Fault() == TFault::CloseAfterLsmod && Command == "lsmod") {
      WriteText(Reply.substr(0, Reply.size() - kPrompt.size()));
      return;
    }
    if (Fault() == TFault::LsmodSplit && Command == "lsmod") {
      // Up to the end of the list's first module line; the rest comes with the prompt.
      const std::size_t Cut = Reply.find("\r\n", Reply.find("ndas_emu")) + 2;
      WriteText(Reply.substr(0, Cut));
      PumpFor(kSplitPause);
      WriteText(Reply.substr(Cut));
      continue;
    }
    WritePrompt(Reply, Reply.size() - kPrompt.size() + kPromptCut);
  }
}

// Sends the options and waits for the answers (bounded) as a telnetd does before login.
void TPlayerEmulator::TSession::Negotiate() {
  WriteRaw(NegotiationBytes(Options().AskTerminalType));
  Stream_.NegotiationSent();
  const auto Deadline = std::chrono::steady_clock::now() + kNegotiationLimit;
  while (Stream_.Negotiating() && std::chrono::steady_clock::now() < Deadline) Pump(kPollSliceMs);
}

// A prompt (with what precedes it) in one write, or cut at Cut under SplitPrompt.
void TPlayerEmulator::TSession::WritePrompt(const std::string& Text, std::size_t Cut) {
  if (Fault() != TFault::SplitPrompt) return WriteText(Text);
  WriteText(Text.substr(0, Cut));
  PumpFor(kSplitPause);
  WriteText(Text.substr(Cut));
}

void TPlayerEmulator::TSession::WriteText(std::string_view Text) {
  // An echoing player's echo goes out before whatever it writes next.
  WriteRaw(TelnetEscaped(std::exchange(Echo_, std::string()) + std::string(Text)));
}

}  // namespace emu
