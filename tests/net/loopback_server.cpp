// The loopback peer of loopback_server.h over POSIX sockets or Winsock; test thread only.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using TSock = SOCKET;
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using TSock = int;
#endif

#include <stdexcept>

#include "tests/net/loopback_server.h"

namespace loopback {
namespace {

constexpr int kFillerDialLimitMs = 300;  // a dial into a full accept queue never completes
constexpr int kFillerMax = 64;

#ifdef _WIN32
void CloseSock(TSock S) { ::closesocket(S); }
bool Valid(TSock S) { return S != INVALID_SOCKET; }
void SetNonBlocking(TSock S, bool On) {
  u_long V = On ? 1 : 0;
  ::ioctlsocket(S, FIONBIO, &V);
}
// Waits for readability (or writability) at most Limit ms; true when ready.
bool WaitFor(TSock S, bool Write, int Limit) {
  fd_set Ready, Error;
  FD_ZERO(&Ready);
  FD_ZERO(&Error);
  FD_SET(S, &Ready);
  FD_SET(S, &Error);
  timeval Tv{Limit / 1000, (Limit % 1000) * 1000};
  return ::select(0, Write ? nullptr : &Ready, Write ? &Ready : nullptr, &Error, &Tv) > 0 &&
         FD_ISSET(S, &Ready);
}
struct TStartup {
  TStartup() {
    WSADATA D;
    WSAStartup(MAKEWORD(2, 2), &D);
  }
  ~TStartup() { WSACleanup(); }
};
void Startup() { static TStartup S; }
constexpr int kSendFlags = 0;
#else
void CloseSock(TSock S) { ::close(S); }
bool Valid(TSock S) { return S >= 0; }
void SetNonBlocking(TSock S, bool On) {
  int F = ::fcntl(S, F_GETFL);
  ::fcntl(S, F_SETFL, On ? F | O_NONBLOCK : F & ~O_NONBLOCK);
}
bool WaitFor(TSock S, bool Write, int Limit) {
  pollfd P{S, static_cast<short>(Write ? POLLOUT : POLLIN), 0};
  return ::poll(&P, 1, Limit) > 0 && (P.revents & (Write ? POLLOUT : POLLIN));
}
void Startup() {}
// A client that closed first makes the send fail instead of ending the suite with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

TSock AsSock(long long Fd) { return static_cast<TSock>(Fd); }

sockaddr_in LoopbackAddress(const std::string& Address, int Port) {
  if (Address.rfind("127.", 0) != 0) throw std::runtime_error("loopback addresses only");
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<std::uint16_t>(Port));
  if (::inet_pton(AF_INET, Address.c_str(), &A.sin_addr) != 1)
    throw std::runtime_error("bad address " + Address);
  return A;
}

int Elapsed(std::chrono::steady_clock::time_point Start) {
  return static_cast<int>(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - Start).count());
}

}  // namespace

TPeer::~TPeer() { Close(); }

bool TPeer::Send(const std::string& Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    int N = ::send(AsSock(Fd_), Bytes.data() + Done, static_cast<int>(Bytes.size() - Done),
                   kSendFlags);
    if (N <= 0) return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

std::string TPeer::Receive(std::size_t Count, Ms Limit) {
  std::string Got;
  auto Start = std::chrono::steady_clock::now();
  char Buf[4096];
  while (Got.size() < Count) {
    int Left = static_cast<int>(Limit.count()) - Elapsed(Start);
    if (Left <= 0 || !WaitFor(AsSock(Fd_), false, Left)) break;
    std::size_t Want = Count - Got.size() < sizeof Buf ? Count - Got.size() : sizeof Buf;
    int N = ::recv(AsSock(Fd_), Buf, static_cast<int>(Want), 0);
    if (N <= 0) break;
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return Got;
}

std::string TPeer::ReceiveUntilClosed(Ms Limit, bool& Closed) {
  std::string Got;
  Closed = false;
  auto Start = std::chrono::steady_clock::now();
  char Buf[4096];
  for (;;) {
    int Left = static_cast<int>(Limit.count()) - Elapsed(Start);
    if (Left <= 0 || !WaitFor(AsSock(Fd_), false, Left)) break;
    int N = ::recv(AsSock(Fd_), Buf, sizeof Buf, 0);
    if (N <= 0) {
      Closed = true;  // FIN, or the client's reset
      break;
    }
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return Got;
}

bool TPeer::Pending(Ms Limit) { return WaitFor(AsSock(Fd_), false, static_cast<int>(Limit.count())); }

void TPeer::Close() {
  if (Fd_ == -1) return;
  CloseSock(AsSock(Fd_));
  Fd_ = -1;
}

void TPeer::Reset() {
  if (Fd_ == -1) return;
  // Linger on with a zero time: close() sends RST instead of FIN.
  linger L{};
  L.l_onoff = 1;
  L.l_linger = 0;
  ::setsockopt(AsSock(Fd_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&L), sizeof L);
  Close();
}

TListener::TListener(const std::string& Address, int Backlog, int Port) {
  Startup();
  sockaddr_in A = LoopbackAddress(Address, Port);
  TSock S = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (!Valid(S)) throw std::runtime_error("socket failed");
  if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || ::listen(S, Backlog) != 0) {
    CloseSock(S);
    throw std::runtime_error("cannot listen on " + Address);
  }
  socklen_t Len = sizeof A;
  ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &Len);
  Port_ = ntohs(A.sin_port);
  Fd_ = static_cast<long long>(S);
}

TListener::~TListener() { Close(); }

std::unique_ptr<TPeer> TListener::Accept(Ms Limit) {
  if (!WaitFor(AsSock(Fd_), false, static_cast<int>(Limit.count()))) return nullptr;
  TSock C = ::accept(AsSock(Fd_), nullptr, nullptr);
  if (!Valid(C)) return nullptr;
  return std::make_unique<TPeer>(static_cast<long long>(C));
}

bool TListener::FillBacklog() {
  sockaddr_in A{};
  socklen_t Len = sizeof A;
  ::getsockname(AsSock(Fd_), reinterpret_cast<sockaddr*>(&A), &Len);
  for (int I = 0; I < kFillerMax; ++I) {
    TSock S = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SetNonBlocking(S, true);
    ::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A);
    bool Done = WaitFor(S, true, kFillerDialLimitMs);
    if (!Done) {
      CloseSock(S);
      return true;
    }
    Filler_.push_back(static_cast<long long>(S));
  }
  return false;
}

void TListener::Close() {
  for (long long F : Filler_) CloseSock(AsSock(F));
  Filler_.clear();
  if (Fd_ != -1) CloseSock(AsSock(Fd_));
  Fd_ = -1;
}

int UnusedPort(const std::string& Address) {
  TListener L(Address, 1);
  return L.Port();
}

}  // namespace loopback
