// The loopback peer of loopback_server.h over the shared socket calls; test thread only.
#include "tests/net/loopback_server.h"

#include <stdexcept>

#include "tools/socket/loopback_socket.h"

namespace loopback {
namespace {

using sock::TSocket;

constexpr int kFillerDialLimitMs = 300;  // a dial into a full accept queue never completes
// Bounds the dials, so a queue that keeps taking connects ends the loop instead of holding the
// test.
constexpr int kFillerMax = 64;

TSocket AsSock(long long Fd) { return static_cast<TSocket>(Fd); }

int Elapsed(std::chrono::steady_clock::time_point Start) {
  return static_cast<int>(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - Start).count());
}

}  // namespace

TPeer::~TPeer() { Close(); }

bool TPeer::Send(const std::string& Bytes) { return sock::SendAll(AsSock(Fd_), Bytes); }

// Returns at most Count bytes, and fewer when the limit passes, the peer closes or a read fails;
// the caller tells these apart only by the size.
std::string TPeer::Receive(std::size_t Count, Ms Limit) {
  std::string Got;
  auto Start = std::chrono::steady_clock::now();
  char Buf[4096];
  while (Got.size() < Count) {
    // The limit covers the whole call, not each wait: with 2000 ms given and 1500 gone, the next
    // wait gets 500.
    int Left = static_cast<int>(Limit.count()) - Elapsed(Start);
    if (Left <= 0 || !sock::WaitReadable(AsSock(Fd_), Left)) break;
    // Asks for no more than is missing, so later bytes stay in the socket for the next call: for a
    // Count of 5000, at most 4096 and then the rest.
    std::size_t Want = Count - Got.size() < sizeof Buf ? Count - Got.size() : sizeof Buf;
    const long long N = sock::Receive(AsSock(Fd_), Buf, Want);
    if (N <= 0) break;
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return Got;
}

// Returns what came in either case; Closed stays false when the limit ended the wait.
std::string TPeer::ReceiveUntilClosed(Ms Limit, bool& Closed) {
  std::string Got;
  Closed = false;
  auto Start = std::chrono::steady_clock::now();
  char Buf[4096];
  for (;;) {
    int Left = static_cast<int>(Limit.count()) - Elapsed(Start);
    if (Left <= 0 || !sock::WaitReadable(AsSock(Fd_), Left)) break;
    const long long N = sock::Receive(AsSock(Fd_), Buf, sizeof Buf);
    if (N <= 0) {
      Closed = true;  // FIN, or the client's reset
      break;
    }
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return Got;
}

bool TPeer::Pending(Ms Limit) { return sock::WaitReadable(AsSock(Fd_), static_cast<int>(Limit.count())); }

void TPeer::Close() {
  // -1 marks a handle already given up, so the destructor does nothing after Close or Reset.
  if (Fd_ == -1) return;
  sock::Close(AsSock(Fd_));
  Fd_ = -1;
}

void TPeer::Reset() {
  if (Fd_ == -1) return;
  sock::ResetAndClose(AsSock(Fd_));
  Fd_ = -1;
}

TListener::TListener(const std::string& Address, int Backlog, int Port) {
  sock::StartSockets();
  const TSocket S = sock::Listen(sock::LoopbackAddress(Address, Port), Backlog, false);
  if (S == sock::kNoSocket) throw std::runtime_error("cannot listen on " + Address);
  // Read back from the socket, since with port 0 the system picks the number.
  Port_ = ntohs(sock::LocalAddress(S).sin_port);
  Fd_ = static_cast<long long>(S);
}

TListener::~TListener() { Close(); }

std::unique_ptr<TPeer> TListener::Accept(Ms Limit) {
  const TSocket C = sock::Accept(AsSock(Fd_), static_cast<int>(Limit.count()));
  if (C == sock::kNoSocket) return nullptr;
  return std::make_unique<TPeer>(static_cast<long long>(C));
}

// Dials its own listener without accepting. Completed connects stay open in Filler_ to keep their
// places in the queue; the first one still pending after the wait shows it full.
bool TListener::FillBacklog() {
  const sockaddr_in A = sock::LocalAddress(AsSock(Fd_));
  for (int I = 0; I < kFillerMax; ++I) {
    TSocket S = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Lets connect return at once, so that the wait below sets the bound.
    sock::SetNonBlocking(S);
    ::connect(S, reinterpret_cast<const sockaddr*>(&A), sizeof A);
    if (!sock::WaitWritable(S, kFillerDialLimitMs)) {
      sock::Close(S);
      return true;
    }
    Filler_.push_back(static_cast<long long>(S));
  }
  return false;
}

void TListener::Close() {
  for (long long F : Filler_) sock::Close(AsSock(F));
  Filler_.clear();
  if (Fd_ != -1) sock::Close(AsSock(Fd_));
  Fd_ = -1;
}

// The listener closes on return, which leaves the port refusing connects but reserved for nobody.
int UnusedPort(const std::string& Address) {
  TListener L(Address, 1);
  return L.Port();
}

}  // namespace loopback
