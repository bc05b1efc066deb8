// The player emulator itself: the address it may listen on, the listening socket and the loop
// that accepts and serves one connection at a time, and the record of what clients sent. Start
// and Stop run on the owner's thread, Serve on the serving thread; the record is for any thread.

#include "tools/player-emulator/player_emulator.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "tools/player-emulator/session.h"
#include "tools/socket/loopback_socket.h"

#ifndef _WIN32
#include <netinet/tcp.h>
#endif

namespace emu {

using sock::kNoSocket;
using sock::TSocket;

std::optional<std::array<unsigned char, 4>> ParseLoopbackAddress(std::string_view Address) {
  std::array<unsigned char, 4> Parts{};
  std::size_t Pos = 0;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (I > 0) {
      if (Pos >= Address.size() || Address[Pos] != '.') return std::nullopt;
      ++Pos;
    }
    const std::size_t From = Pos;
    int Value = 0;
    while (Pos < Address.size() && Address[Pos] >= '0' && Address[Pos] <= '9' && Pos - From < 3)
      Value = Value * 10 + (Address[Pos++] - '0');
    const std::size_t Digits = Pos - From;
    // No leading zeros: other parsers read 010 as octal, so each address has one spelling only.
    if (Digits == 0 || Value > 255 || (Digits > 1 && Address[From] == '0')) return std::nullopt;
    Parts[I] = static_cast<unsigned char>(Value);
  }
  if (Pos != Address.size() || Parts[0] != 127) return std::nullopt;
  return Parts;
}

TPlayerEmulator::TPlayerEmulator(TPlayerOptions Options) : Options_(std::move(Options)) {
  const auto Parsed = ParseLoopbackAddress(Options_.Address);
  if (!Parsed)
    throw std::invalid_argument("player emulator: refusing to listen on '" +
                                Escaped(Options_.Address) +
                                "': give one loopback address 127.N.N.N as four decimal numbers "
                                "0..255 without leading zeros or blanks, such as 127.0.0.5");
  Bind_ = *Parsed;
  if (Options_.Port < 0 || Options_.Port > 65535)
    throw std::invalid_argument("player emulator: port " + std::to_string(Options_.Port) +
                                " out of range");
}

TPlayerEmulator::~TPlayerEmulator() { Stop(); }

void TPlayerEmulator::Start() {
  if (Thread_.joinable()) throw std::logic_error("player emulator: started twice");
  if (const int Code = sock::StartSockets(); Code != 0)
    throw std::runtime_error("player emulator: WSAStartup failed: " + sock::ErrorText(Code));
  const std::string Where = Options_.Address + ":" + std::to_string(Options_.Port);
  sockaddr_in At{};
  At.sin_family = AF_INET;
  At.sin_port = htons(static_cast<unsigned short>(Options_.Port));
  // The parsed bytes are already in network order; nothing is parsed a second time.
  std::memcpy(&At.sin_addr, Bind_.data(), Bind_.size());
  const TSocket S = sock::Listen(At, 8, true);
  if (S == kNoSocket)
    throw std::runtime_error("player emulator: cannot listen on " + Where + ": " +
                             sock::ErrorText(sock::LastError()));
  // A fake root shell must never be reachable from the network: that address or none at all.
  const sockaddr_in Bound = sock::LocalAddress(S);
  if (Bound.sin_family != AF_INET || std::memcmp(&Bound.sin_addr, Bind_.data(), Bind_.size()) != 0) {
    sock::Close(S);
    throw std::runtime_error("player emulator: cannot listen on " + Where +
                             ": the socket is not bound to that address");
  }
  BoundPort_ = ntohs(Bound.sin_port);
  sock::SetNonBlocking(S);
  Listener_ = static_cast<std::intptr_t>(S);
  Thread_ = std::thread([this] { Serve(); });
}

void TPlayerEmulator::Stop() {
  StopRequested_ = true;
  if (Thread_.joinable()) Thread_.join();
  if (Listener_ != -1) {
    sock::Close(static_cast<TSocket>(Listener_));
    Listener_ = -1;
  }
}

void TPlayerEmulator::Serve() noexcept {
  const auto Listener = static_cast<TSocket>(Listener_);
  for (int Served = 0; !StopRequested_.load() && (Options_.Sessions == 0 || Served < Options_.Sessions);) {
    const TSocket Client = sock::Accept(Listener, kPollSliceMs);
    if (Client == kNoSocket) continue;
    sock::SetNonBlocking(Client);
    // Every write leaves at once as its own segment, as the faults need.
    sock::SetOption(Client, IPPROTO_TCP, TCP_NODELAY, 1);
    bool ByClient = true;
    try {
      TSession Session(*this, Client);
      ByClient = Session.Run();
    } catch (...) {
      // Out of memory or the like: the session is over either way.
    }
    ++Served;
    if (Options_.Sessions != 0 && Served >= Options_.Sessions) {
      // Served its count: later connects are refused, already when the waiters wake.
      sock::Close(Listener);
      Listener_ = -1;
    }
    EndSession(ByClient);
  }
  if (Listener_ != -1) {
    // Stopped: a client still in the backlog sees an end, not the reset a close would give it.
    for (TSocket Waiting; (Waiting = sock::Accept(Listener, 0)) != kNoSocket;) {
      sock::ShutdownSend(Waiting);
      sock::Close(Waiting);
    }
    sock::Close(Listener);
    Listener_ = -1;
  }
}

void TPlayerEmulator::Record(std::string_view Raw) {
  if (!Options_.KeepRecord) return;
  std::lock_guard Lock(Mutex_);
  Received_ += Raw;
}

void TPlayerEmulator::AddLine(const std::string& Line) {
  if (!Options_.KeepRecord) return;
  std::lock_guard Lock(Mutex_);
  Lines_.push_back(Line);
}

void TPlayerEmulator::EndSession(bool ByClient) {
  {
    std::lock_guard Lock(Mutex_);
    ++SessionsEnded_;
    if (ByClient) ++ClientCloses_;
  }
  Changed_.notify_all();
}

std::string TPlayerEmulator::Received() const {
  std::lock_guard Lock(Mutex_);
  return Received_;
}

std::vector<std::string> TPlayerEmulator::Lines() const {
  std::lock_guard Lock(Mutex_);
  return Lines_;
}

int TPlayerEmulator::SessionsEnded() const {
  std::lock_guard Lock(Mutex_);
  return SessionsEnded_;
}

int TPlayerEmulator::ClientCloses() const {
  std::lock_guard Lock(Mutex_);
  return ClientCloses_;
}

bool TPlayerEmulator::WaitForSessions(int N, std::chrono::milliseconds Limit) {
  std::unique_lock Lock(Mutex_);
  return Changed_.wait_for(Lock, Limit, [&] { return SessionsEnded_ >= N; });
}

bool TPlayerEmulator::WaitForClientClose(std::chrono::milliseconds Limit) {
  std::unique_lock Lock(Mutex_);
  return Changed_.wait_for(Lock, Limit, [&] { return ClientCloses_ >= 1; });
}

}  // namespace emu
