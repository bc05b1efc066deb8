// The loopback peer of loopback_server.h over the shared socket calls; test thread only.
#include "tests/support/loopback_server.h"

#include <stdexcept>

#include "base/clock.h"
#include "tools/socket/loopback_socket.h"

namespace loopback {
namespace {

using sock::TSocketHandle;

constexpr int kFillerDialLimitMs = 300;  // a dial into a full accept queue never completes
constexpr int kFillerMax = 64;

// Handles are kept as long long with -1 for none, so the header needs no socket header; each
// socket call casts back here.
TSocketHandle AsSock(long long Fd) { return static_cast<TSocketHandle>(Fd); }

}  // namespace

TPeer::~TPeer() { Close(); }

bool TPeer::Send(const std::string& Bytes) { return sock::SendAll(AsSock(Fd_), Bytes); }

// One deadline covers the whole call, not each read: with a Limit of 500 ms and first bytes after
// 200 ms, the next wait gets about 300 ms.
std::string TPeer::Receive(std::size_t Count, Ms Limit) {
  std::string got;
  const TClock::time_point deadline = TClock::now() + Limit;
  char buf[4096];
  while (got.size() < Count) {
    const int left = MsLeft(deadline);
    if (left <= 0 || !sock::WaitReadable(AsSock(Fd_), left)) break;
    // Never asks for more than is still missing, so later bytes stay in the socket. For a Count of
    // 5000 the first read asks for 4096, and after a full one the next asks for 904.
    std::size_t want = Count - got.size() < sizeof buf ? Count - got.size() : sizeof buf;
    const long long n = sock::Receive(AsSock(Fd_), buf, want);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::string TPeer::ReceiveUntilClosed(Ms Limit, bool& Closed) {
  std::string got;
  // Stays false when the deadline passes, which is how a caller tells a quiet connection from an
  // ended one.
  Closed = false;
  const TClock::time_point deadline = TClock::now() + Limit;
  char buf[4096];
  for (;;) {
    const int left = MsLeft(deadline);
    if (left <= 0 || !sock::WaitReadable(AsSock(Fd_), left)) break;
    const long long n = sock::Receive(AsSock(Fd_), buf, sizeof buf);
    if (n <= 0) {
      Closed = true;  // FIN, or the client's reset
      break;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool TPeer::Pending(Ms Limit) { return sock::WaitReadable(AsSock(Fd_), static_cast<int>(Limit.count())); }

void TPeer::Close() {
  if (Fd_ == -1) return;
  sock::Close(AsSock(Fd_));
  // The -1 makes a second Close, or the destructor after Close or Reset, do nothing.
  Fd_ = -1;
}

void TPeer::Reset() {
  if (Fd_ == -1) return;
  sock::ResetAndClose(AsSock(Fd_));
  Fd_ = -1;
}

TListener::TListener(const std::string& Address, int Backlog, int Port) {
  sock::StartSockets();
  const TSocketHandle s = sock::Listen(sock::LoopbackAddress(Address, Port), Backlog, false);
  if (s == sock::kNoSocket) throw std::runtime_error("cannot listen on " + Address);
  // Asked of the socket, since with Port 0 the number is known only once it is bound.
  Port_ = sock::LocalAddress(s).Port;
  Fd_ = static_cast<long long>(s);
}

TListener::~TListener() { Close(); }

std::unique_ptr<TPeer> TListener::Accept(Ms Limit) {
  const TSocketHandle c = sock::Accept(AsSock(Fd_), static_cast<int>(Limit.count()));
  if (c == sock::kNoSocket) return nullptr;
  return std::make_unique<TPeer>(static_cast<long long>(c));
}

bool TListener::FillBacklog() {
  const sock::TAddress a = sock::LocalAddress(AsSock(Fd_));
  for (int i = 0; i < kFillerMax; ++i) {
    TSocketHandle s = sock::kNoSocket;
    if (net::OpenStream(s) != 0) return false;
    (void)net::StartConnect(s, a.Address, a.Port);
    // A dial that becomes writable in time has taken a place in the queue; one that times out
    // shows the queue is full.
    if (!sock::WaitWritable(s, kFillerDialLimitMs)) {
      sock::Close(s);
      return true;
    }
    // Held open until Close so that it keeps its place in the queue.
    Filler_.push_back(static_cast<long long>(s));
  }
  return false;
}

void TListener::Close() {
  for (long long f : Filler_) sock::Close(AsSock(f));
  Filler_.clear();
  if (Fd_ != -1) sock::Close(AsSock(Fd_));
  Fd_ = -1;
}

int UnusedPort(const std::string& Address) {
  // The listener lives only for this call: its destructor frees the port after the number is read.
  TListener l(Address, 1);
  return l.Port();
}

}  // namespace loopback
