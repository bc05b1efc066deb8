// One connection of the player emulator: the dialogue over a socket, from the negotiation to
// the close. It lives on the connection's own thread for as long as the connection lasts.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "tools/player-emulator/player_emulator.h"
#include "tools/player-emulator/telnet_server.h"
#include "tools/socket/loopback_socket.h"

namespace emu {

// Each of the emulator's threads looks at the stop mark at least this often.
constexpr int kPollSliceMs = 20;

// Thrown inside a session when it ends; ByClient tells who ended it.
struct TSessionEnded {
  bool ByClient;
};

class TPlayerEmulator::TSession final : private TClientSink {
 public:
  // Index: how many connections the emulator accepted before this one.
  TSession(TPlayerEmulator& Owner, sock::TSocketHandle Socket, int Index)
      : Owner_(Owner), Socket_(Socket), Stream_(*this, Owner.Options_.AskTerminalType), Index_(Index) {}

  // Runs the dialogue to its end and closes the connection; returns whether the client ended it.
  bool Run();

 private:
  const TPlayerOptions& Options() const { return Owner_.Options_; }
  TFault Fault() const { return Owner_.Options_.Fault; }

  // dialogue.cpp: what the player says, and when.
  void Dialogue();
  void Negotiate();
  void WritePrompt(const std::string& Text, std::size_t Cut);
  void WriteText(std::string_view Text);
  std::string Reply(std::string_view Line, bool Cp1251);

  // session.cpp: the connection under it. Every call throws TSessionEnded once it is over.
  void WriteRaw(std::string_view Raw);
  void SendAll(std::string_view Raw);
  std::string NextLine();
  void PumpFor(std::chrono::milliseconds Span);
  void Pump(int Ms);
  void CloseOrderly();
  [[noreturn]] void Reset();

  // TClientSink: what the client's stream holds.
  void Line(std::string Text) override;
  void Unit(std::string_view Raw) override;
  [[noreturn]] void TooLong(std::string_view What) override;
  void Answer(std::string_view Raw) override;

  TPlayerEmulator& Owner_;
  sock::TSocketHandle Socket_;  // sock::kNoSocket once reset
  TClientStream Stream_;
  std::deque<std::string> PendingLines_;
  std::string Echo_;  // Echo: the client's lines not yet written back
  const int Index_;
};

}  // namespace emu
