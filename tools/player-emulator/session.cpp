// One connection's socket side: writes that wait for room, reads that feed the Telnet stream,
// the orderly close and the reset. The connection's own thread only.
#include "tools/player-emulator/session.h"

#include <algorithm>
#include <utility>

#include "base/clock.h"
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
  } catch (const TSessionEnded& ended) {
    if (Socket_ == sock::kNoSocket) {
      // Already reset.
    } else if (ended.ByClient) {
      sock::Close(Socket_);
    } else {
      CloseOrderly();
    }
    return ended.ByClient;
  }
}

void TPlayerEmulator::TSession::WriteRaw(std::string_view Raw) {
  if (Fault() == TFault::BytePerWrite) {
    for (char c : Raw) SendAll(std::string_view(&c, 1));
  } else {
    SendAll(Raw);
  }
}

void TPlayerEmulator::TSession::SendAll(std::string_view Raw) {
  const std::string_view write = Raw;
  while (!Raw.empty()) {
    const net::TIoResult sent = net::Send(Socket_, Raw.data(), Raw.size());
    if (sent.Bytes > 0) {
      Raw.remove_prefix(static_cast<std::size_t>(sent.Bytes));
      continue;
    }
    if (sent.Bytes == 0 || !net::WouldBlock(sent.Code)) throw TSessionEnded{true};
    if (Owner_.StopRequested_.load()) throw TSessionEnded{false};
    sock::WaitWritable(Socket_, kPollSliceMs);
  }
  if (Options().AfterWrite) Options().AfterWrite(write);
}

// The next complete line from the client, waiting as long as it takes.
std::string TPlayerEmulator::TSession::NextLine() {
  while (PendingLines_.empty()) Pump(kPollSliceMs);
  std::string line = std::move(PendingLines_.front());
  PendingLines_.pop_front();
  if (Fault() == TFault::Echo) Echo_ += line + "\r\n";
  return line;
}

void TPlayerEmulator::TSession::PumpFor(std::chrono::milliseconds Span) {
  const TClock::time_point deadline = TClock::now() + Span;
  for (int left; (left = MsLeft(deadline)) > 0;) Pump(std::min(left, kPollSliceMs));
}

// Waits up to Ms for bytes and takes in whatever has arrived.
void TPlayerEmulator::TSession::Pump(int Ms) {
  if (Owner_.StopRequested_.load()) throw TSessionEnded{false};
  if (!sock::WaitReadable(Socket_, Ms)) return;
  char buffer[kReadSize];
  const net::TIoResult got = net::Receive(Socket_, buffer, sizeof buffer);
  if (got.Bytes < 0 && net::WouldBlock(got.Code)) return;
  if (got.Bytes <= 0) throw TSessionEnded{true};
  const std::string_view raw(buffer, static_cast<std::size_t>(got.Bytes));
  Owner_.Record(Index_, raw);
  Stream_.Take(raw);
}

// Our side first, then the rest of what the client sent, so the client sees an end, not a
// reset (closing with unread bytes would reset).
void TPlayerEmulator::TSession::CloseOrderly() {
  sock::ShutdownSend(Socket_);
  char buffer[kReadSize];
  for (int round = 0; round < 64; ++round) {
    if (!sock::WaitReadable(Socket_, 0)) break;
    const long long n = sock::Receive(Socket_, buffer, sizeof buffer);
    if (n <= 0) break;
    Owner_.Record(Index_, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  sock::Close(Socket_);
}

void TPlayerEmulator::TSession::Reset() {
  sock::ResetAndClose(Socket_);
  Socket_ = sock::kNoSocket;
  throw TSessionEnded{false};
}

void TPlayerEmulator::TSession::Line(std::string Text) {
  Owner_.AddLine(Index_, Text);
  PendingLines_.push_back(std::move(Text));
}

void TPlayerEmulator::TSession::Unit(std::string_view Raw) {
  if (!Owner_.OnClientUnit) return;
  std::lock_guard lock(Owner_.CallbackMutex_);
  Owner_.OnClientUnit(Raw);
}

// The client sent more than kClientUnitLimit without an end: say so and close.
void TPlayerEmulator::TSession::TooLong(std::string_view What) {
  if (Owner_.OnClientDropped) {
    std::lock_guard lock(Owner_.CallbackMutex_);
    Owner_.OnClientDropped(Cat({"client disconnected: ", What, " longer than ",
                                std::to_string(kClientUnitLimit), " bytes"}));
  }
  throw TSessionEnded{false};
}

void TPlayerEmulator::TSession::Answer(std::string_view Raw) { WriteRaw(Raw); }

}  // namespace emu
