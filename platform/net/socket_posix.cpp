// The system-socket module over POSIX sockets: poll() for every wait, a pipe as the wake.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/clock.h"
#include "platform/net/net_errors.h"
#include "platform/net/socket.h"

namespace net {
namespace {

// Descriptors kept free for everything else beside those the process holds when the search
// starts: the toolkit's wake-ups and pipes, a file the program opens, the session after it. An
// eighth of the limit, at least 4 and at most 64: at a low limit a fixed 64 would be all of it.
constexpr rlim_t kOtherDescriptors = 64;
constexpr rlim_t kFewestOtherDescriptors = 4;
// Sockets the search keeps at the least, out of the reserve if it must: a few addresses at once.
constexpr rlim_t kFewestSockets = 8;

int Fd(TSocketHandle S) { return static_cast<int>(S); }

sockaddr_in AddressOf(std::uint32_t Address, std::uint16_t Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Port);
  a.sin_addr.s_addr = htonl(Address);
  return a;
}

void SetIntOption(TSocketHandle S, int Level, int Name, int Value) {
  ::setsockopt(Fd(S), Level, Name, &Value, sizeof Value);
}

// The descriptors this process holds now; where /proc does not tell, a guess for a window's.
std::size_t OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return kOtherDescriptors;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count > 0 ? count - 1 : 0;  // not the listing's own
}

// poll() over Fds; TimeoutMs < 0 without a limit. A signal's interruption waits out the rest.
int PollAll(std::vector<pollfd>& Fds, int TimeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
  for (;;) {
    const int ready = ::poll(Fds.data(), static_cast<nfds_t>(Fds.size()), TimeoutMs < 0 ? -1 : MsLeft(deadline));
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

bool WaitOn(TSocketHandle Wake, TWaitItem* Items, std::size_t Count, int TimeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(Count + 1);
  fds.push_back({Wake == kNoSocket ? -1 : Fd(Wake), POLLIN, 0});  // poll skips a negative fd
  for (std::size_t i = 0; i < Count; ++i)
    fds.push_back({Fd(Items[i].Handle), static_cast<short>(Items[i].ForWrite ? POLLOUT : POLLIN), 0});
  if (PollAll(fds, TimeoutMs) < 0 || fds[0].revents) return false;
  for (std::size_t i = 0; i < Count; ++i) Items[i].Ready = fds[i + 1].revents != 0;
  return true;
}

}  // namespace

int StartSockets() { return 0; }

int OpenStream(TSocketHandle& S) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  S = fd;
  return 0;
}

int StartConnect(TSocketHandle S, std::uint32_t Address, std::uint16_t Port) {
  const sockaddr_in a = AddressOf(Address, Port);
  if (::connect(Fd(S), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
  // An interrupted connect goes on in the background, as one in progress does.
  return errno == EINPROGRESS || errno == EINTR ? 0 : errno;
}

int PendingError(TSocketHandle S) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(Fd(S), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

int Listen(TSocketHandle S, std::uint32_t Address, std::uint16_t Port, int Backlog, bool ReuseAddress) {
  if (ReuseAddress) SetIntOption(S, SOL_SOCKET, SO_REUSEADDR, 1);
  const sockaddr_in a = AddressOf(Address, Port);
  if (::bind(Fd(S), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(Fd(S), Backlog) != 0)
    return errno;
  return 0;
}

TSocketHandle Accept(TSocketHandle Listener) {
  int fd;
  do fd = ::accept4(Fd(Listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNoSocket : fd;
}

bool LocalAddress(TSocketHandle S, std::uint32_t& Address, std::uint16_t& Port) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (::getsockname(Fd(S), reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET) return false;
  Address = ntohl(a.sin_addr.s_addr);
  Port = ntohs(a.sin_port);
  return true;
}

void SetNonBlocking(TSocketHandle S, bool On) {
  const int flags = ::fcntl(Fd(S), F_GETFL);
  ::fcntl(Fd(S), F_SETFL, On ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

void SetNoDelay(TSocketHandle S) { SetIntOption(S, IPPROTO_TCP, TCP_NODELAY, 1); }
void SetSendBuffer(TSocketHandle S, int Bytes) { SetIntOption(S, SOL_SOCKET, SO_SNDBUF, Bytes); }
void SetReceiveBuffer(TSocketHandle S, int Bytes) { SetIntOption(S, SOL_SOCKET, SO_RCVBUF, Bytes); }

TIoResult Send(TSocketHandle S, const char* Data, std::size_t Size) {
  for (;;) {
    const ssize_t n = ::send(Fd(S), Data, Size, MSG_NOSIGNAL);
    if (n >= 0) return {n, 0};
    if (errno != EINTR) return {-1, errno};
  }
}

TIoResult Receive(TSocketHandle S, char* Buffer, std::size_t Size) {
  for (;;) {
    const ssize_t n = ::recv(Fd(S), Buffer, Size, 0);
    if (n >= 0) return {n, 0};
    if (errno != EINTR) return {-1, errno};
  }
}

bool EndWasReset(TSocketHandle) { return false; }

void Shutdown(TSocketHandle S, TShutdown How) { ::shutdown(Fd(S), How == TShutdown::Send ? SHUT_WR : SHUT_RDWR); }

void CloseSocket(TSocketHandle S) { ::close(Fd(S)); }

void ResetSocket(TSocketHandle S) {
  linger abort{};
  abort.l_onoff = 1;
  abort.l_linger = 0;
  ::setsockopt(Fd(S), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(Fd(S));
}

TSocketWait::~TSocketWait() {
  if (!IsOpen()) return;
  ::close(Fd(WakeRead_));
  ::close(Fd(WakeWrite_));
}

int TSocketWait::Open() {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return errno;
  WakeRead_ = ends[0];
  WakeWrite_ = ends[1];
  return 0;
}

void TSocketWait::Rearm() {
  char bytes[64];
  while (::read(Fd(WakeRead_), bytes, sizeof bytes) > 0) {
  }
}

bool TSocketWait::Wait(TWaitItem* Items, std::size_t Count, int TimeoutMs) {
  return WaitOn(WakeRead_, Items, Count, TimeoutMs);
}

void TSocketWait::Wake() {
  // A full pipe is already a wake.
  const char byte = 1;
  (void)!::write(Fd(WakeWrite_), &byte, 1);
}

bool WaitReady(TSocketHandle S, bool ForWrite, int TimeoutMs) {
  TWaitItem item{S, ForWrite};
  return WaitOn(kNoSocket, &item, 1, TimeoutMs) && item.Ready;
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t SocketRoom(std::size_t Count) {
  // The usual soft limit of 1024 descriptors is below four networks' sockets and the rest; the
  // hard limit is the system's word on what this process may hold. Whatever it is, the window's
  // toolkit needs descriptors of its own while the search runs (GLib aborts without them).
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return Count;
  const rlim_t open = rlim_t(OpenDescriptors());
  const rlim_t wanted = rlim_t(Count) + open + kOtherDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return Count;
  const rlim_t free = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
  const rlim_t kept = std::clamp(limit.rlim_cur / 8, kFewestOtherDescriptors, kOtherDescriptors);
  if (free >= kept + kFewestSockets) return std::size_t(free - kept);
  // Too few for the reserve and a few addresses: half of what is free, never all of it.
  return std::size_t(std::min(free / 2, kFewestSockets));
}

int LookupIPv4(const std::string& Name, std::uint32_t& Address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int r = ::getaddrinfo(Name.c_str(), nullptr, &hints, &list);
  if (r != 0) {
    // getaddrinfo's codes are negative in glibc, apart from errno's; keep them that way.
    if (r == EAI_NONAME || r == EAI_NODATA || r == EAI_FAIL) return HostNotFoundCode();
    if (r == EAI_SYSTEM) return errno;
    return r < 0 ? r : -r;
  }
  Address = ntohl(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(list);
  return 0;
}

int HostNotFoundCode() { return EAI_NONAME < 0 ? EAI_NONAME : -EAI_NONAME; }
int InvalidArgumentCode() { return EINVAL; }
int ShutDownCode() { return ESHUTDOWN; }
int TimedOutCode() { return ETIMEDOUT; }

bool WouldBlock(int Code) { return Code == EAGAIN || Code == EWOULDBLOCK; }

bool OutOfSockets(int Code) {
  // EAGAIN from a connect: no local port left.
  return Code == EMFILE || Code == ENFILE || Code == ENOBUFS || Code == ENOMEM || Code == EAGAIN;
}

bool IsReset(int Code) { return Code == ECONNRESET || Code == ECONNABORTED; }

bool IsAbortedResetOrShutDown(int Code) { return IsReset(Code) || Code == ESHUTDOWN || Code == EPIPE; }

std::string ErrorText(int Code) {
  if (Code == HostNotFoundCode()) return "Host not found.";
  std::string text;
  if (Code < 0) {
    text = ::gai_strerror(Code);
  } else {
    char buf[256] = {};
    // The GNU strerror_r may return a static text instead of filling Buf.
    text = ::strerror_r(Code, buf, sizeof buf);
  }
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace net

TConnectFailureKind NetErrorKind(int Code) {
  if (net::OutOfSockets(Code)) return TConnectFailureKind::NoResources;
  switch (Code) {
    case ECONNREFUSED: return TConnectFailureKind::Refused;
    case ETIMEDOUT: return TConnectFailureKind::TimedOut;
    case ENETUNREACH: case ENETDOWN: return TConnectFailureKind::NetworkUnreachable;
    case EHOSTUNREACH: case EHOSTDOWN: return TConnectFailureKind::HostUnreachable;
    case EACCES: case EPERM: return TConnectFailureKind::AccessDenied;
    default: return TConnectFailureKind::Other;
  }
}
