// The player emulator itself: the address it may listen on, the listening socket and the loop
// that accepts connections and serves each on a thread of its own, and the record of what clients
// sent. Start and Stop run on the owner's thread, Serve on the serving thread, ServeOne on a
// connection's thread; the record is for any thread.

#include "tools/player-emulator/player_emulator.h"

#include <list>
#include <stdexcept>
#include <utility>

#include "platform/net/dotted_address.h"
#include "tools/player-emulator/session.h"
#include "tools/player-emulator/shell.h"
#include "tools/socket/loopback_socket.h"

namespace emu {

using sock::kNoSocket;
using sock::TSocketHandle;

namespace {

// A connection's thread, and whether its session is over, so that the serving thread joins it.
struct TRunning {
  std::thread Thread;
  std::atomic<bool> Done{false};
};

}  // namespace

std::optional<std::array<unsigned char, 4>> ParseLoopbackAddress(std::string_view Address, bool DocumentationToo) {
  std::uint32_t address = 0;
  if (!net::ParseDottedAddress(Address, address)) return std::nullopt;
  std::array<unsigned char, 4> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = static_cast<unsigned char>(address >> (24 - 8 * i));
  const bool documentation = (parts[0] == 192 && parts[1] == 0 && parts[2] == 2) ||
                             (parts[0] == 198 && parts[1] == 51 && parts[2] == 100);
  if (parts[0] != 127 && !(DocumentationToo && documentation)) return std::nullopt;
  return parts;
}

TPlayerEmulator::TPlayerEmulator(TPlayerOptions Options) : Options_(std::move(Options)) {
  const auto parsed = ParseLoopbackAddress(Options_.Address, Options_.AllowTestLan);
  if (!parsed)
    throw std::invalid_argument("player emulator: refusing to listen on '" +
                                Escaped(Options_.Address) +
                                "': give one loopback address 127.N.N.N as four decimal numbers "
                                "0..255 without leading zeros or blanks, such as 127.0.0.5" +
                                (Options_.AllowTestLan ? ", or one in 192.0.2.0/24 or 198.51.100.0/24" : ""));
  Bind_ = *parsed;
  if (Options_.Fault == TFault::NotLoadedBefore) Loaded_[kNdasEmu] = false;
  if (Options_.Port < 0 || Options_.Port > 65535)
    throw std::invalid_argument("player emulator: port " + std::to_string(Options_.Port) +
                                " out of range");
}

TPlayerEmulator::~TPlayerEmulator() { Stop(); }

void TPlayerEmulator::Start() {
  if (Thread_.joinable()) throw std::logic_error("player emulator: started twice");
  if (const int code = sock::StartSockets(); code != 0)
    throw std::runtime_error("player emulator: WSAStartup failed: " + net::ErrorText(code));
  const std::string where = Options_.Address + ":" + std::to_string(Options_.Port);
  // The parsed bytes; nothing is parsed a second time.
  const std::uint32_t address = std::uint32_t(Bind_[0]) << 24 | std::uint32_t(Bind_[1]) << 16 |
                                std::uint32_t(Bind_[2]) << 8 | Bind_[3];
  int code = 0;
  const TSocketHandle s = sock::Listen({address, static_cast<std::uint16_t>(Options_.Port)}, 8, true, &code);
  if (s == kNoSocket)
    throw std::runtime_error("player emulator: cannot listen on " + where + ": " + net::ErrorText(code));
  // A fake root shell must never be reachable from the network: that address or none at all.
  const sock::TAddress bound = sock::LocalAddress(s);
  if (bound.Address != address) {
    sock::Close(s);
    throw std::runtime_error("player emulator: cannot listen on " + where +
                             ": the socket is not bound to that address");
  }
  BoundPort_ = bound.Port;
  sock::SetNonBlocking(s);
  Listener_ = static_cast<std::intptr_t>(s);
  Thread_ = std::thread([this] { Serve(); });
}

void TPlayerEmulator::Stop() {
  StopRequested_ = true;
  if (Thread_.joinable()) Thread_.join();
  if (Listener_ != -1) {
    sock::Close(static_cast<TSocketHandle>(Listener_));
    Listener_ = -1;
  }
}

void TPlayerEmulator::Serve() noexcept {
  const auto listener = static_cast<TSocketHandle>(Listener_);
  std::list<TRunning> running;
  const auto joinDone = [&running] {
    for (auto it = running.begin(); it != running.end();) {
      if (!it->Done.load()) {
        ++it;
        continue;
      }
      it->Thread.join();
      it = running.erase(it);
    }
  };
  for (int accepted = 0; !StopRequested_.load() && (Options_.Sessions == 0 || accepted < Options_.Sessions);) {
    joinDone();
    if (running.size() >= static_cast<std::size_t>(kMaxConnectionsAtOnce)) {
      // The next client waits in the backlog until one of these ends.
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
      continue;
    }
    const TSocketHandle client = sock::Accept(listener, kPollSliceMs);
    if (client == kNoSocket) continue;
    if (Options_.Sessions != 0 && accepted + 1 >= Options_.Sessions) {
      // The last one to serve: later connects are refused from now on, not left in the backlog
      // to be reset once this one ends (a client that connects again at once sees a refusal).
      sock::Close(listener);
      Listener_ = -1;
    }
    sock::SetNonBlocking(client);
    // Every write leaves at once as its own segment, as the faults need.
    net::SetNoDelay(client);
    const int index = accepted++;
    TRunning* slot = nullptr;
    try {
      slot = &running.emplace_back();
      slot->Thread = std::thread([this, slot, client, index] {
        ServeOne(static_cast<std::intptr_t>(client), index);
        slot->Done = true;
      });
    } catch (...) {
      // No thread to be had: this one is served here, and the next waits for it.
      if (slot != nullptr) running.pop_back();
      ServeOne(static_cast<std::intptr_t>(client), index);
    }
  }
  // The sessions still running end by themselves, or at Stop's mark.
  for (TRunning& r : running) r.Thread.join();
  if (Listener_ != -1) {
    // Stopped: a client still in the backlog sees an end, not the reset a close would give it.
    for (TSocketHandle waiting; (waiting = sock::Accept(listener, 0)) != kNoSocket;) {
      sock::ShutdownSend(waiting);
      sock::Close(waiting);
    }
    sock::Close(listener);
    Listener_ = -1;
  }
}

void TPlayerEmulator::ServeOne(std::intptr_t Client, int Index) noexcept {
  bool byClient = true;
  try {
    TSession session(*this, static_cast<TSocketHandle>(Client), Index);
    byClient = session.Run();
  } catch (...) {
    // Out of memory or the like: the session is over either way.
  }
  EndSession(byClient);
}

// Mutex_ held.
TPlayerEmulator::TRecord& TPlayerEmulator::RecordOf(int Index) {
  const auto at = static_cast<std::size_t>(Index);
  if (Records_.size() <= at) Records_.resize(at + 1);
  return Records_[at];
}

void TPlayerEmulator::Record(int Index, std::string_view Raw) {
  if (!Options_.KeepRecord) return;
  std::lock_guard lock(Mutex_);
  RecordOf(Index).Received += Raw;
}

void TPlayerEmulator::AddLine(int Index, const std::string& Line) {
  if (!Options_.KeepRecord) return;
  std::lock_guard lock(Mutex_);
  RecordOf(Index).Lines.push_back(Line);
}

void TPlayerEmulator::EndSession(bool ByClient) {
  {
    std::lock_guard lock(Mutex_);
    ++SessionsEnded_;
    if (ByClient) ++ClientCloses_;
  }
  Changed_.notify_all();
}

std::string TPlayerEmulator::Received() const {
  std::lock_guard lock(Mutex_);
  std::string all;
  for (const TRecord& r : Records_) all += r.Received;
  return all;
}

std::vector<std::string> TPlayerEmulator::Lines() const {
  std::lock_guard lock(Mutex_);
  std::vector<std::string> all;
  for (const TRecord& r : Records_) all.insert(all.end(), r.Lines.begin(), r.Lines.end());
  return all;
}

int TPlayerEmulator::SessionsEnded() const {
  std::lock_guard lock(Mutex_);
  return SessionsEnded_;
}

int TPlayerEmulator::ClientCloses() const {
  std::lock_guard lock(Mutex_);
  return ClientCloses_;
}

bool TPlayerEmulator::WaitForSessions(int N, std::chrono::milliseconds Limit) {
  std::unique_lock lock(Mutex_);
  return Changed_.wait_for(lock, Limit, [&] { return SessionsEnded_ >= N; });
}

bool TPlayerEmulator::WaitForClientClose(std::chrono::milliseconds Limit) {
  std::unique_lock lock(Mutex_);
  return Changed_.wait_for(lock, Limit, [&] { return ClientCloses_ >= 1; });
}

}  // namespace emu
