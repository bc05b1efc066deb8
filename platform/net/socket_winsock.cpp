// TSocket over Winsock 2. A blocked connect or read sleeps on two events, the socket's own
// (FD_CONNECT, then FD_READ and FD_CLOSE) and a wake event that Close sets, so closing wakes the
// reader thread at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/net/socket.h"

#include "platform/net/net_errors.h"

namespace net {
namespace {

using TClock = std::chrono::steady_clock;

// While a send waits for room, it looks at the open mark this often, so a close ends it.
constexpr int kSendWaitSliceMs = 500;

// The TCP client's own Winsock start-up, once per process, with its clean-up at exit. The
// window's local address lookup keeps its own start-up/clean-up pairs.
void EnsureStartup() {
  struct TStartup {
    TStartup() {
      WSADATA data;
      Ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~TStartup() {
      if (Ok) WSACleanup();
    }
    bool Ok = false;
  };
  static TStartup startup;
}

// Rounded up, so that no wait ends before its deadline.
DWORD MsLeft(TClock::time_point Deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// select() on one socket: Read for readability, else for writability (failures count too).
// TimeoutMs < 0 waits without a limit. Returns > 0 ready, 0 timed out, < 0 failed.
int SelectOne(SOCKET S, bool Read, int TimeoutMs, bool* Failed = nullptr) {
  fd_set ready, error;
  FD_ZERO(&ready);
  FD_ZERO(&error);
  FD_SET(S, &ready);
  FD_SET(S, &error);
  timeval tv{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
  int r = ::select(0, Read ? &ready : nullptr, Read ? nullptr : &ready, &error,
                   TimeoutMs < 0 ? nullptr : &tv);
  if (Failed) *Failed = r > 0 && FD_ISSET(S, &error);
  return r;
}

class TWinSocket final : public TSocket {
 public:
  TWinSocket() {
    NetEvent_ = WSACreateEvent();
    WakeEvent_ = WSACreateEvent();
  }

  ~TWinSocket() override {
    Close();
    if (S_ != INVALID_SOCKET) ::closesocket(S_);
    WSACloseEvent(NetEvent_);
    WSACloseEvent(WakeEvent_);
  }

  int Open() override {
    if (S_ != INVALID_SOCKET) ::closesocket(S_);
    WSAResetEvent(WakeEvent_);
    WSAResetEvent(NetEvent_);
    S_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (S_ == INVALID_SOCKET) return WSAGetLastError();
    Open_.store(true);
    return 0;
  }

  bool IsOpen() const override { return Open_.load(); }

  TConnectResult Connect(std::uint32_t Address, std::uint16_t Port, int TimeLimit) override {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(Address);
    // A non-blocking connect whose end, or Close, sets an event, so a close from another thread
    // ends the wait at once, with a limit or without.
    TConnectResult result{TConnectOutcome::Connected, 0};
    if (WSAEventSelect(S_, NetEvent_, FD_CONNECT) != 0) return {TConnectOutcome::Failed, WSAGetLastError()};
    if (::connect(S_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      const int err = WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return {TConnectOutcome::Failed, err};
      const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeLimit);
      WSAEVENT events[2] = {WakeEvent_, NetEvent_};
      for (;;) {
        const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, TimeLimit > 0 ? MsLeft(deadline) : WSA_INFINITE, FALSE);
        if (r == WSA_WAIT_TIMEOUT) return {TConnectOutcome::TimedOut, 0};
        if (r == WSA_WAIT_EVENT_0) return {TConnectOutcome::Failed, WSAESHUTDOWN};  // closed meanwhile
        if (r != WSA_WAIT_EVENT_0 + 1) return {TConnectOutcome::Failed, WSAGetLastError()};
        WSANETWORKEVENTS happened{};
        if (WSAEnumNetworkEvents(S_, NetEvent_, &happened) != 0) return {TConnectOutcome::Failed, WSAGetLastError()};
        if (!(happened.lNetworkEvents & FD_CONNECT)) continue;
        if (const int code = happened.iErrorCode[FD_CONNECT_BIT]) return {TConnectOutcome::Failed, code};
        break;
      }
    }
    if (result.Outcome == TConnectOutcome::Connected) {
      BOOL one = TRUE;
      ::setsockopt(S_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      ::setsockopt(S_, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSendBufferBytes), sizeof kSendBufferBytes);
      // From here on the socket is non-blocking; waits sleep on NetEvent_ and WakeEvent_.
      if (WSAEventSelect(S_, NetEvent_, FD_READ | FD_CLOSE) != 0)
        result = {TConnectOutcome::Failed, WSAGetLastError()};
    }
    return result;
  }

  bool WaitReadable(int Timeout) override {
    TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    WSAEVENT events[2] = {WakeEvent_, NetEvent_};
    for (;;) {
      if (!Open_.load()) return false;
      // Reset before looking, so data that comes after the look sets the event again.
      WSAResetEvent(NetEvent_);
      if (SelectOne(S_, true, 0) != 0) return true;
      DWORD r = WSAWaitForMultipleEvents(2, events, FALSE,
                                         Timeout > 0 ? MsLeft(deadline) : WSA_INFINITE, FALSE);
      if (r != WSA_WAIT_EVENT_0 + 1) return false;  // closed, timed out or failed
    }
  }

  TIoResult Receive(char* Buffer, std::size_t Size) override {
    int len = Size > 0x7fffffff ? 0x7fffffff : static_cast<int>(Size);
    for (;;) {
      int n = ::recv(S_, Buffer, len, 0);
      if (n >= 0) return {n, 0};
      int err = WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return {-1, err};
      if (!WaitReadable(0)) return {-1, WSAESHUTDOWN};
    }
  }

  TIoResult Send(const char* Data, std::size_t Size, int Timeout) override {
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    int len = Size > 0x7fffffff ? 0x7fffffff : static_cast<int>(Size);
    for (;;) {
      int n = ::send(S_, Data, len, 0);
      if (n >= 0) return {n, 0};
      int err = WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return {-1, err};
      // The send buffer is full: wait for room, and give up once the socket is closed or the
      // limit has passed. Both are checked after every wait, since a socket may be reported
      // writable and still take nothing.
      if (!Open_.load()) return {-1, WSAESHUTDOWN};
      if (Timeout > 0 && MsLeft(deadline) == 0) return {-1, WSAETIMEDOUT, true};
      const int slice = Timeout > 0 ? static_cast<int>(std::min<DWORD>(MsLeft(deadline), kSendWaitSliceMs))
                                    : kSendWaitSliceMs;
      SelectOne(S_, false, slice);
    }
  }

  bool Close() override {
    if (!Open_.exchange(false)) return false;
    WSASetEvent(WakeEvent_);
    ::shutdown(S_, SD_SEND);
    ::shutdown(S_, SD_BOTH);
    return true;
  }

  void Release(bool Reset) override {
    if (!(S_ != INVALID_SOCKET)) return;
    if (Reset) {
      linger abort{};
      abort.l_onoff = 1;
      abort.l_linger = 0;
      ::setsockopt(S_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    }
    ::closesocket(S_);
    S_ = INVALID_SOCKET;
  }

 private:
  SOCKET S_ = INVALID_SOCKET;      // changed only by whichever thread alone uses the socket
  WSAEVENT NetEvent_;              // the socket's FD_READ/FD_CLOSE; reset by the reader only
  WSAEVENT WakeEvent_;             // set by Close, reset by Open
  std::atomic<bool> Open_{false};  // any thread; Close tests and clears it in one step
};

}  // namespace

std::unique_ptr<TSocket> NewSocket() {
  EnsureStartup();
  return std::make_unique<TWinSocket>();
}

int LookupIPv4(const std::string& Name, std::uint32_t& Address) {
  EnsureStartup();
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

bool IsAbortedOrShutDown(int Code) { return Code == WSAECONNABORTED || Code == WSAESHUTDOWN; }

bool IsAbortedResetOrShutDown(int Code) {
  return IsAbortedOrShutDown(Code) || Code == WSAECONNRESET;
}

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
  switch (Code) {
    case WSAECONNREFUSED: return TConnectFailureKind::Refused;
    case WSAETIMEDOUT: return TConnectFailureKind::TimedOut;
    case WSAENETUNREACH: case WSAENETDOWN: return TConnectFailureKind::NetworkUnreachable;
    case WSAEHOSTUNREACH: case WSAEHOSTDOWN: return TConnectFailureKind::HostUnreachable;
    case WSAEACCES: return TConnectFailureKind::AccessDenied;
    case WSAEMFILE: case WSAENOBUFS: case WSA_NOT_ENOUGH_MEMORY: return TConnectFailureKind::NoResources;
    default: return TConnectFailureKind::Other;
  }
}
