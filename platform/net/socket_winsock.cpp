// The system-socket module over Winsock 2: select() for every wait, a loopback UDP socket sent
// to itself as the wake (select waits on sockets only).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/net/net_errors.h"
#include "platform/net/socket.h"

namespace net {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;

// Winsock's fd_set is a count and an array of FD_SETSIZE sockets (64), of which select reads the
// first count, whatever FD_SETSIZE was: one set here is that layout with an array as long as the
// wait's caller needs, so a wait holds every socket it is handed. Each wait's are on its stack,
// never thread_local: the 32-bit runtime calls a thread_local's destructor at the thread's end
// with a wrong object pointer, and the set's vector then freed whatever that pointed at.
class TSocketSet {
 public:
  // An empty set with room for Count sockets; up to FD_SETSIZE without an allocation.
  fd_set* Emptied(std::size_t Count) {
    static_assert(offsetof(fd_set, fd_array) <= sizeof(SOCKET), "fd_count before the array, one slot at most");
    fd_set* set = &Inline_;
    if (Count > FD_SETSIZE) {
      Slots_.resize(Count + 1);
      set = reinterpret_cast<fd_set*>(Slots_.data());
    }
    set->fd_count = 0;
    return set;
  }

 private:
  fd_set Inline_;
  std::vector<SOCKET> Slots_;  // beyond FD_SETSIZE: the count in the first slot, then the sockets
};

// Adds S to a set Emptied with room for it; each socket is added once, so no search for it first.
void Add(fd_set* Set, SOCKET S) { Set->fd_array[Set->fd_count++] = S; }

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
  TSocketSet readSet, writeSet, failedSet;
  fd_set* read = readSet.Emptied(Count + 1);
  fd_set* write = writeSet.Emptied(Count);
  fd_set* failed = failedSet.Emptied(Count);
  if (Wake != kNoSocket) Add(read, Sock(Wake));
  for (std::size_t i = 0; i < Count; ++i) {
    if (Items[i].ForWrite) {
      // A connect that succeeds makes the socket writable; one that fails reports in the
      // exception set.
      Add(write, Sock(Items[i].Handle));
      Add(failed, Sock(Items[i].Handle));
    } else {
      Add(read, Sock(Items[i].Handle));
    }
  }
  timeval limit{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
  if (::select(0, read, write, failed, TimeoutMs < 0 ? nullptr : &limit) == SOCKET_ERROR) return false;
  if (Wake != kNoSocket && FD_ISSET(Sock(Wake), read)) return false;
  for (std::size_t i = 0; i < Count; ++i) {
    const SOCKET s = Sock(Items[i].Handle);
    Items[i].Ready = Items[i].ForWrite ? FD_ISSET(s, write) || FD_ISSET(s, failed) : FD_ISSET(s, read);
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

void RaiseDescriptorLimit() {}  // Windows sets no descriptor limit per process

std::size_t SocketRoom(std::size_t Count) {
  // Windows sets no limit per process, and the wait's sets are as long as its caller's list.
  return Count;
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
