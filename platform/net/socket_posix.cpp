// TSocket over POSIX sockets. Closing is shutdown(), which wakes a poll() or recv() blocked in
// the reader thread; close() of the descriptor waits for the reader's end, Open or the
// destructor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/socket.h"

#include "platform/net/net_errors.h"

namespace net {
namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds left until Deadline, rounded up so that no wait ends before it; never below 0.
int MsLeft(TClock::time_point Deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for Events on Fd; Timeout < 0 without a limit. Returns revents, 0 on timeout, -1 on error.
int PollFor(int Fd, short Events, int Timeout) {
  TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(Timeout < 0 ? 0 : Timeout);
  for (;;) {
    pollfd p{Fd, Events, 0};
    int r = ::poll(&p, 1, Timeout < 0 ? -1 : MsLeft(deadline));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

class TPosixSocket final : public TSocket {
 public:
  ~TPosixSocket() override {
    Close();
    if (Fd_ >= 0) ::close(Fd_);
  }

  int Open() override {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd_ < 0) return errno;
    Open_.store(true);
    return 0;
  }

  bool IsOpen() const override { return Open_.load(); }

  TConnectResult Connect(std::uint32_t Address, std::uint16_t Port, int TimeLimit) override {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(Address);
    int flags = ::fcntl(Fd_, F_GETFL);
    if (TimeLimit > 0) ::fcntl(Fd_, F_SETFL, flags | O_NONBLOCK);
    TConnectResult result = Finish(::connect(Fd_, reinterpret_cast<sockaddr*>(&a), sizeof a),
                                   TimeLimit);
    ::fcntl(Fd_, F_SETFL, flags & ~O_NONBLOCK);
    if (result.Outcome == TConnectOutcome::Connected) {
      // Each line and each reply is one write that should leave at once.
      int one = 1;
      ::setsockopt(Fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(Fd_, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    }
    return result;
  }

  bool WaitReadable(int Timeout) override {
    int r = PollFor(Fd_, POLLIN, Timeout > 0 ? Timeout : -1);
    return r > 0;
  }

  TIoResult Receive(char* Buffer, std::size_t Size) override {
    for (;;) {
      ssize_t n = ::recv(Fd_, Buffer, Size, 0);
      if (n >= 0) return {n, 0};
      if (errno != EINTR) return {-1, errno};
    }
  }

  TIoResult Send(const char* Data, std::size_t Size, int Timeout) override {
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    for (;;) {
      // Never blocking in the system: a peer that stops reading must not hold the thread for ever.
      ssize_t n = ::send(Fd_, Data, Size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return {n, 0};
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return {-1, errno};
      // Close's shutdown wakes this wait; the next send then fails. The limit is looked at after
      // every wait, since a socket may be reported writable and still take nothing.
      if (Timeout > 0 && MsLeft(deadline) == 0) return {-1, ETIMEDOUT, true};
      int ev = PollFor(Fd_, POLLOUT, Timeout > 0 ? MsLeft(deadline) : -1);
      if (ev == 0) return {-1, ETIMEDOUT, true};
      if (ev < 0) return {-1, errno};
    }
  }

  bool Close() override {
    if (!Open_.exchange(false)) return false;
    ::shutdown(Fd_, SHUT_WR);
    ::shutdown(Fd_, SHUT_RDWR);
    return true;
  }

  void Release(bool Reset) override {
    if (!(Fd_ >= 0)) return;
    if (Reset) {
      linger abort{};
      abort.l_onoff = 1;
      abort.l_linger = 0;
      ::setsockopt(Fd_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    }
    ::close(Fd_);
    Fd_ = -1;
  }

 private:
  // The rest of a connect() that returned R: waits for its end within TimeLimit (> 0) or without
  // a limit (a blocking connect interrupted by a signal goes on in the background).
  TConnectResult Finish(int R, int TimeLimit) {
    if (R == 0) return {TConnectOutcome::Connected, 0};
    if (errno != EINPROGRESS && errno != EINTR) return {TConnectOutcome::Failed, errno};
    int ev = PollFor(Fd_, POLLOUT, TimeLimit > 0 ? TimeLimit : -1);
    if (ev == 0) return {TConnectOutcome::TimedOut, 0};
    if (ev < 0) return {TConnectOutcome::Failed, errno};
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(Fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return {TConnectOutcome::Failed, err};
    return {TConnectOutcome::Connected, 0};
  }

  int Fd_ = -1;                   // changed only by whichever thread alone uses the socket
  std::atomic<bool> Open_{false}; // any thread; Close tests and clears it in one step
};

}  // namespace

std::unique_ptr<TSocket> NewSocket() { return std::make_unique<TPosixSocket>(); }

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

bool IsAbortedOrShutDown(int Code) { return Code == ECONNABORTED || Code == ESHUTDOWN; }

bool IsAbortedResetOrShutDown(int Code) {
  return IsAbortedOrShutDown(Code) || Code == ECONNRESET || Code == EPIPE;
}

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
  switch (Code) {
    case ECONNREFUSED: return TConnectFailureKind::Refused;
    case ETIMEDOUT: return TConnectFailureKind::TimedOut;
    case ENETUNREACH: case ENETDOWN: return TConnectFailureKind::NetworkUnreachable;
    case EHOSTUNREACH: case EHOSTDOWN: return TConnectFailureKind::HostUnreachable;
    case EACCES: case EPERM: return TConnectFailureKind::AccessDenied;
    case EMFILE: case ENFILE: case ENOBUFS: case ENOMEM: case EAGAIN: return TConnectFailureKind::NoResources;
    default: return TConnectFailureKind::Other;
  }
}
