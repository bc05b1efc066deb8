// The system-socket module over Winsock 2: select() for every wait, a loopback UDP socket sent
// to itself as the wake (select waits on sockets only).
// Winsock's fd_set is a counted array of FD_SETSIZE sockets, 64 by default: this unit alone
// raises it to hold four networks' sockets, each with its retries, and the wake.
#define FD_SETSIZE 3200
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "platform/net/local_networks.h"
#include "platform/net/net_errors.h"
#include "platform/net/socket.h"

namespace net {
namespace {

// Three connects an address at most (the first and two retries), and the wake.
static_assert(FD_SETSIZE > kMaxSearchNetworks * 254 * 3, "every connect of the searched networks, and the wake");

// Sockets left to the rest of the process: Windows has no per-process limit as such, but its
// sockets come out of a pool of buffers and ephemeral ports that a busy machine shares.
constexpr std::size_t kOtherSockets = 64;

constexpr std::uint32_t kLoopback = 0x7F000001u;

SOCKET Sock(TSocketHandle S) { return static_cast<SOCKET>(S); }

int Clamped(std::size_t Size) { return static_cast<int>(std::min<std::size_t>(Size, 0x7fffffff)); }

sockaddr_in AddressOf(std::uint32_t Address, std::uint16_t Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Port);
  a.sin_addr.s_addr = htonl(Address);
  return a;
}

void SetIntOption(TSocketHandle S, int Level, int Name, int Value) {
  ::setsockopt(Sock(S), Level, Name, reinterpret_cast<const char*>(&Value), sizeof Value);
}

bool WaitOn(TSocketHandle Wake, TWaitItem* Items, std::size_t Count, int TimeoutMs) {
  // Three sets of FD_SETSIZE sockets each: too big for a thread's stack frame by habit, and
  // kept for the thread's next wait.
  struct TSets { fd_set Read, Write, Failed; };
  static thread_local TSets sets;
  FD_ZERO(&sets.Read);
  FD_ZERO(&sets.Write);
  FD_ZERO(&sets.Failed);
  if (Wake != kNoSocket) FD_SET(Sock(Wake), &sets.Read);
  for (std::size_t i = 0; i < Count; ++i) {
    if (Items[i].ForWrite) {
      // A connect that succeeds makes the socket writable; one that fails reports in the
      // exception set.
      FD_SET(Sock(Items[i].Handle), &sets.Write);
      FD_SET(Sock(Items[i].Handle), &sets.Failed);
    } else {
      FD_SET(Sock(Items[i].Handle), &sets.Read);
    }
  }
  timeval limit{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
  if (::select(0, &sets.Read, &sets.Write, &sets.Failed, TimeoutMs < 0 ? nullptr : &limit) == SOCKET_ERROR)
    return false;
  if (Wake != kNoSocket && FD_ISSET(Sock(Wake), &sets.Read)) return false;
  for (std::size_t i = 0; i < Count; ++i) {
    const SOCKET s = Sock(Items[i].Handle);
    Items[i].Ready = Items[i].ForWrite ? FD_ISSET(s, &sets.Write) || FD_ISSET(s, &sets.Failed)
                                       : FD_ISSET(s, &sets.Read);
  }
  return true;
}

}  // namespace

int StartSockets() {
  struct TStartup {
    TStartup() {
      WSADATA data;
      Code = WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TStartup() {
      if (Code == 0) WSACleanup();
    }
    int Code;
  };
  static const TStartup startup;
  return startup.Code;
}

int OpenStream(TSocketHandle& S) {
  if (const int code = StartSockets()) return code;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    const int code = WSAGetLastError();
    ::closesocket(s);
    return code;
  }
  S = static_cast<TSocketHandle>(s);
  return 0;
}

int StartConnect(TSocketHandle S, std::uint32_t Address, std::uint16_t Port) {
  const sockaddr_in a = AddressOf(Address, Port);
  if (::connect(Sock(S), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
  const int code = WSAGetLastError();
  return code == WSAEWOULDBLOCK ? 0 : code;
}

int PendingError(TSocketHandle S) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(Sock(S), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
    return WSAGetLastError();
  return error;
}

int Listen(TSocketHandle S, std::uint32_t Address, std::uint16_t Port, int Backlog, bool ReuseAddress) {
  if (ReuseAddress) SetIntOption(S, SOL_SOCKET, SO_REUSEADDR, 1);
  const sockaddr_in a = AddressOf(Address, Port);
  if (::bind(Sock(S), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(Sock(S), Backlog) != 0)
    return WSAGetLastError();
  return 0;
}

TSocketHandle Accept(TSocketHandle Listener) {
  const SOCKET s = ::accept(Sock(Listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  // An accepted socket takes its listener's mode; this one is non-blocking whatever that is.
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  return static_cast<TSocketHandle>(s);
}

bool LocalAddress(TSocketHandle S, std::uint32_t& Address, std::uint16_t& Port) {
  sockaddr_in a{};
  int size = sizeof a;
  if (::getsockname(Sock(S), reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET) return false;
  Address = ntohl(a.sin_addr.s_addr);
  Port = ntohs(a.sin_port);
  return true;
}

void SetNonBlocking(TSocketHandle S, bool On) {
  u_long value = On ? 1 : 0;
  ::ioctlsocket(Sock(S), FIONBIO, &value);
}

void SetNoDelay(TSocketHandle S) { SetIntOption(S, IPPROTO_TCP, TCP_NODELAY, 1); }
void SetSendBuffer(TSocketHandle S, int Bytes) { SetIntOption(S, SOL_SOCKET, SO_SNDBUF, Bytes); }
void SetReceiveBuffer(TSocketHandle S, int Bytes) { SetIntOption(S, SOL_SOCKET, SO_RCVBUF, Bytes); }

TIoResult Send(TSocketHandle S, const char* Data, std::size_t Size) {
  const int n = ::send(Sock(S), Data, Clamped(Size), 0);
  if (n >= 0) return {n, 0};
  return {-1, WSAGetLastError()};
}

TIoResult Receive(TSocketHandle S, char* Buffer, std::size_t Size) {
  const int n = ::recv(Sock(S), Buffer, Clamped(Size), 0);
  if (n >= 0) return {n, 0};
  return {-1, WSAGetLastError()};
}

bool EndWasReset(TSocketHandle S) {
  // A send of no bytes sends nothing: after an orderly end it succeeds, after a reset it fails.
  return ::send(Sock(S), "", 0, 0) == SOCKET_ERROR && IsReset(WSAGetLastError());
}

void Shutdown(TSocketHandle S, TShutdown How) { ::shutdown(Sock(S), How == TShutdown::Send ? SD_SEND : SD_BOTH); }

void CloseSocket(TSocketHandle S) { ::closesocket(Sock(S)); }

void ResetSocket(TSocketHandle S) {
  linger abort{};
  abort.l_onoff = 1;
  abort.l_linger = 0;
  ::setsockopt(Sock(S), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  ::closesocket(Sock(S));
}

TSocketWait::~TSocketWait() {
  if (IsOpen()) ::closesocket(Sock(WakeRead_));
}

int TSocketWait::Open() {
  if (const int code = StartSockets()) return code;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in a = AddressOf(kLoopback, 0);
  int size = sizeof a;
  u_long nonBlocking = 1;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
      ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    const int code = WSAGetLastError();
    if (s != INVALID_SOCKET) ::closesocket(s);
    return code;
  }
  WakeRead_ = WakeWrite_ = static_cast<TSocketHandle>(s);
  return 0;
}

void TSocketWait::Rearm() {
  char byte;
  while (::recv(Sock(WakeRead_), &byte, 1, 0) >= 0) {
  }
}

bool TSocketWait::Wait(TWaitItem* Items, std::size_t Count, int TimeoutMs) {
  return WaitOn(WakeRead_, Items, Count, TimeoutMs);
}

void TSocketWait::Wake() {
  const char byte = 1;
  (void)::send(Sock(WakeWrite_), &byte, 1, 0);
}

bool WaitReady(TSocketHandle S, bool ForWrite, int TimeoutMs) {
  TWaitItem item{S, ForWrite};
  return WaitOn(kNoSocket, &item, 1, TimeoutMs) && item.Ready;
}

std::size_t SocketRoom(std::size_t) {
  // The one select takes at most FD_SETSIZE sockets, the wake among them.
  return FD_SETSIZE - 1 - kOtherSockets;
}

int LookupIPv4(const std::string& Name, std::uint32_t& Address) {
  if (const int code = StartSockets()) return code;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int r = ::getaddrinfo(Name.c_str(), nullptr, &hints, &list);
  if (r != 0) return r == WSANO_DATA || r == WSANO_RECOVERY ? WSAHOST_NOT_FOUND : r;
  Address = ntohl(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(list);
  return 0;
}

int HostNotFoundCode() { return WSAHOST_NOT_FOUND; }
int InvalidArgumentCode() { return WSAEINVAL; }
int ShutDownCode() { return WSAESHUTDOWN; }
int TimedOutCode() { return WSAETIMEDOUT; }

bool WouldBlock(int Code) { return Code == WSAEWOULDBLOCK; }

bool OutOfSockets(int Code) {
  // WSAEADDRINUSE from a connect: no local port left.
  return Code == WSAEMFILE || Code == WSAENOBUFS || Code == WSA_NOT_ENOUGH_MEMORY || Code == WSAEADDRINUSE;
}

bool IsReset(int Code) { return Code == WSAECONNRESET || Code == WSAECONNABORTED; }

bool IsAbortedResetOrShutDown(int Code) { return IsReset(Code) || Code == WSAESHUTDOWN; }

std::string ErrorText(int Code) {
  // Short texts of our own for the codes a user of this program meets; the system's otherwise.
  switch (Code) {
    case WSAHOST_NOT_FOUND: return "Host not found.";
    case WSAECONNREFUSED: return "Connection refused.";
    case WSAECONNRESET: return "Connection reset by peer.";
    case WSAECONNABORTED: return "Software caused connection abort.";
    case WSAETIMEDOUT: return "Connection timed out.";
    case WSAENETUNREACH: return "Network is unreachable.";
    case WSAEHOSTUNREACH: return "No route to host.";
    case WSAESHUTDOWN: return "Cannot send after socket shutdown.";
    case WSAEINVAL: return "Invalid argument.";
    default: break;
  }
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(Code), 0, buf, sizeof buf, nullptr);
  std::string text(buf, n);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Unknown error " + std::to_string(Code);
  if (text.back() != '.') text += '.';
  return text;
}

}  // namespace net

TConnectFailureKind NetErrorKind(int Code) {
  if (net::OutOfSockets(Code)) return TConnectFailureKind::NoResources;
  switch (Code) {
    case WSAECONNREFUSED: return TConnectFailureKind::Refused;
    case WSAETIMEDOUT: return TConnectFailureKind::TimedOut;
    case WSAENETUNREACH: case WSAENETDOWN: return TConnectFailureKind::NetworkUnreachable;
    case WSAEHOSTUNREACH: case WSAEHOSTDOWN: return TConnectFailureKind::HostUnreachable;
    case WSAEACCES: return TConnectFailureKind::AccessDenied;
    default: return TConnectFailureKind::Other;
  }
}
