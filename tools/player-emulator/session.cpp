// One connection's socket side: writes that wait for room, reads that feed the Telnet stream,
// the orderly close and the reset. The serving thread only.
#include "tools/player-emulator/session.h"

#include <algorithm>
#include <utility>

#include "tools/player-emulator/shell.h"

namespace emu {
namespace {

constexpr std::size_t kReadSize = 4096;

}  // namespace

bool TPlayerEmulator::TSession::Run() {
  try {
    Dialogue();
    CloseOrderly();
    return false;
  } catch (const TSessionEnded& Ended) {
    if (Socket_ == sock::kNoSocket) {
      // Already reset.
    } else if (Ended.ByClient) {
      sock::Close(Socket_);
    } else {
      CloseOrderly();
    }
    return Ended.ByClient;
  }
}

void TPlayerEmulator::TSession::WriteRaw(std::string_view Raw) {
  if (Fault() == TFault::BytePerWrite) {
    for (char C : Raw) SendAll(std::string_view(&C, 1));
  } else {
    SendAll(Raw);
  }
}

void TPlayerEmulator::TSession::SendAll(std::string_view Raw) {
  const std::string_view Write = Raw;
  while (!Raw.empty()) {
    const long long N = sock::Send(Socket_, Raw);
    if (N > 0) {
      Raw.remove_prefix(static_cast<std::size_t>(N));
      continue;
    }
    if (!sock::WouldBlock(sock::LastError())) throw TSessionEnded{true};
    if (Owner_.StopRequested_.load()) throw TSessionEnded{false};
    sock::WaitWritable(Socket_, kPollSliceMs);
  }
  if (Options().AfterWrite) Options().AfterWrite(Write);
}

// The next complete line from the client, waiting as long as it takes.
std::string TPlayerEmulator::TSession::NextLine() {
  while (PendingLines_.empty()) Pump(kPollSliceMs);
  std::string Line = std::move(PendingLines_.front());
  PendingLines_.pop_front();
  if (Fault() == TFault::Echo) Echo_ += Line + "\r\n";
  return Line;
}

void TPlayerEmulator::TSession::PumpFor(std::chrono::milliseconds Span) {
  const auto Deadline = std::chrono::steady_clock::now() + Span;
  for (auto Now = std::chrono::steady_clock::now(); Now < Deadline;
       Now = std::chrono::steady_clock::now()) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now);
    Pump(static_cast<int>(std::min<long long>(Left.count() + 1, kPollSliceMs)));
  }
}

// Waits up to Ms for bytes and takes in whatever has arrived.
void TPlayerEmulator::TSession::Pump(int Ms) {
  if (Owner_.StopRequested_.load()) throw TSessionEnded{false};
  if (!sock::WaitReadable(Socket_, Ms)) return;
  char Buffer[kReadSize];
  const long long N = sock::Receive(Socket_, Buffer, sizeof Buffer);
  if (N == 0) throw TSessionEnded{true};
  if (N < 0) {
    if (sock::WouldBlock(sock::LastError())) return;
    throw TSessionEnded{true};
  }
  const std::string_view Raw(Buffer, static_cast<std::size_t>(N));
  Owner_.Record(Raw);
  Stream_.Take(Raw);
}

// Our side first, then the rest of what the client sent, so the client sees an end, not a
// reset (closing with unread bytes would reset).
void TPlayerEmulator::TSession::CloseOrderly() {
  sock::ShutdownSend(Socket_);
  char Buffer[kReadSize];
  for (int Round = 0; Round < 64; ++Round) {
    if (!sock::WaitReadable(Socket_, 0)) break;
    const long long N = sock::Receive(Socket_, Buffer, sizeof Buffer);
    if (N <= 0) break;
    Owner_.Record(std::string_view(Buffer, static_cast<std::size_t>(N)));
  }
  sock::Close(Socket_);
}

void TPlayerEmulator::TSession::Reset() {
  sock::ResetAndClose(Socket_);
  Socket_ = sock::kNoSocket;
  throw TSessionEnded{false};
}

void TPlayerEmulator::TSession::Line(std::string Text) {
  Owner_.AddLine(Text);
  PendingLines_.push_back(std::move(Text));
}

void TPlayerEmulator::TSession::Unit(std::string_view Raw) {
  if (Owner_.OnClientUnit) Owner_.OnClientUnit(Raw);
}

// The client sent more than kClientUnitLimit without an end: say so and close.
void TPlayerEmulator::TSession::TooLong(std::string_view What) {
  if (Owner_.OnClientDropped) {
    Owner_.OnClientDropped(Cat({"client disconnected: ", What, " longer than ",
                                std::to_string(kClientUnitLimit), " bytes"}));
  }
  throw TSessionEnded{false};
}

void TPlayerEmulator::TSession::Answer(std::string_view Raw) { WriteRaw(Raw); }

}  // namespace emu
