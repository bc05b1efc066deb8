// TProbeSystem over Winsock: non-blocking sockets, one select() over all of them, and a UDP
// socket on loopback sent to itself as the wake. The prober's thread, but for Wake.
// Winsock's fd_set is a counted array of FD_SETSIZE sockets, 64 by default: this unit alone
// raises it to hold four networks' sockets, each with its retries, and the wake.
#define FD_SETSIZE 3200
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/local_networks.h"
#include "platform/net/net_errors.h"
#include "platform/net/probe_system.h"
#include "platform/net/socket.h"

namespace net {
namespace {

// Three connects an address at most (the first and two retries), and the wake.
static_assert(FD_SETSIZE > kMaxSearchNetworks * 254 * 3, "every connect of the searched networks, and the wake");

// Sockets left to the rest of the process: Windows has no per-process limit as such, but its
// sockets come out of a pool of buffers and ephemeral ports that a busy machine shares.
constexpr std::size_t kOtherSockets = 64;

constexpr std::uint32_t kLoopback = 0x7F000001u;

bool OutOfSockets(int Code) { return Code == WSAEMFILE || Code == WSAENOBUFS; }

}  // namespace

TProbeSystem::TProbeSystem() {
  // One start-up per TProbeSystem; the clean-up in the destructor pairs with it.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw ENetSocketError(WSAGetLastError(), ErrorText(WSAGetLastError()));
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(kLoopback);
  int size = sizeof a;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
      ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int code = WSAGetLastError();
    if (s != INVALID_SOCKET) ::closesocket(s);
    WSACleanup();
    throw ENetSocketError(code, ErrorText(code));
  }
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  WakeRead_ = WakeWrite_ = std::intptr_t(s);
}

TProbeSystem::~TProbeSystem() {
  ::closesocket(SOCKET(WakeRead_));
  WSACleanup();
}

std::size_t TProbeSystem::Reserve(std::size_t) {
  // The one select takes at most FD_SETSIZE sockets, the wake among them.
  return FD_SETSIZE - 1 - kOtherSockets;
}

TStartOutcome TProbeSystem::StartConnect(std::uint32_t Address, std::uint16_t Port, TProbeHandle& Handle) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return OutOfSockets(WSAGetLastError()) ? TStartOutcome::NoRoom : TStartOutcome::Failed;
  u_long nonBlocking = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Port);
  a.sin_addr.s_addr = htonl(Address);
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
      (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
    const bool noRoom = OutOfSockets(WSAGetLastError()) || WSAGetLastError() == WSAEADDRINUSE;
    ::closesocket(s);
    return noRoom ? TStartOutcome::NoRoom : TStartOutcome::Failed;
  }
  Handle = TProbeHandle(s);
  return TStartOutcome::Started;
}

int TProbeSystem::ConnectError(TProbeHandle Handle) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(SOCKET(Handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
    return WSAGetLastError();
  return error;
}

std::ptrdiff_t TProbeSystem::Receive(TProbeHandle Handle, char* Buffer, std::size_t Size) {
  const int got = ::recv(SOCKET(Handle), Buffer, int(Size), 0);
  if (got >= 0) return got;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : 0;
}

void TProbeSystem::Send(TProbeHandle Handle, std::string_view Bytes) {
  (void)::send(SOCKET(Handle), Bytes.data(), int(Bytes.size()), 0);
}

void TProbeSystem::Close(TProbeHandle Handle) { ::closesocket(SOCKET(Handle)); }

bool TProbeSystem::Wait(std::vector<TProbeWait>& Waits, int TimeoutMs) {
  // Three sets of FD_SETSIZE sockets each: too big for the thread's stack frame by habit, and
  // kept for the next wait.
  struct TSets { fd_set Read, Write, Failed; };
  static thread_local TSets sets;
  FD_ZERO(&sets.Read);
  FD_ZERO(&sets.Write);
  FD_ZERO(&sets.Failed);
  FD_SET(SOCKET(WakeRead_), &sets.Read);
  for (const TProbeWait& w : Waits) {
    if (w.ForConnect) {
      // A connect that succeeds makes the socket writable; one that fails reports in the
      // exception set.
      FD_SET(SOCKET(w.Handle), &sets.Write);
      FD_SET(SOCKET(w.Handle), &sets.Failed);
    } else {
      FD_SET(SOCKET(w.Handle), &sets.Read);
    }
  }
  timeval limit{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
  if (::select(0, &sets.Read, &sets.Write, &sets.Failed, &limit) == SOCKET_ERROR) return false;
  if (FD_ISSET(SOCKET(WakeRead_), &sets.Read)) return false;
  for (TProbeWait& w : Waits) {
    const SOCKET s = SOCKET(w.Handle);
    w.Ready = w.ForConnect ? FD_ISSET(s, &sets.Write) || FD_ISSET(s, &sets.Failed) : FD_ISSET(s, &sets.Read);
  }
  return true;
}

void TProbeSystem::Wake() {
  const char byte = 1;
  (void)::send(SOCKET(WakeWrite_), &byte, 1, 0);
}

}  // namespace net
