// TSocket over Winsock 2. A blocked read sleeps on two events, the socket's own (FD_READ,
// FD_CLOSE) and a wake event that Close sets, so closing wakes the reader thread at once.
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
      WSADATA Data;
      Ok = WSAStartup(MAKEWORD(2, 2), &Data) == 0;
    }
    ~TStartup() {
      if (Ok) WSACleanup();
    }
    bool Ok = false;
  };
  static TStartup Startup;
}

// Rounded up, so that no wait ends before its deadline.
DWORD MsLeft(TClock::time_point Deadline) {
  auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return Left.count() > 0 ? static_cast<DWORD>(Left.count()) : 0;
}

// select() on one socket: Read for readability, else for writability (failures count too).
// TimeoutMs < 0 waits without a limit. Returns > 0 ready, 0 timed out, < 0 failed.
int SelectOne(SOCKET S, bool Read, int TimeoutMs, bool* Failed = nullptr) {
  fd_set Ready, Error;
  FD_ZERO(&Ready);
  FD_ZERO(&Error);
  FD_SET(S, &Ready);
  FD_SET(S, &Error);
  timeval Tv{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
  int R = ::select(0, Read ? &Ready : nullptr, Read ? nullptr : &Ready, &Error,
                   TimeoutMs < 0 ? nullptr : &Tv);
  if (Failed) *Failed = R > 0 && FD_ISSET(S, &Error);
  return R;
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
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(Address);
    TConnectResult Result{TConnectOutcome::Connected, 0};
    if (TimeLimit > 0) {
      u_long NonBlocking = 1;
      ::ioctlsocket(S_, FIONBIO, &NonBlocking);
      if (::connect(S_, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
        int Err = WSAGetLastError();
        if (Err != WSAEWOULDBLOCK) {
          Result = {TConnectOutcome::Failed, Err};
        } else {
          bool Failed = false;
          int R = SelectOne(S_, false, TimeLimit, &Failed);
          if (R == 0) {
            Result = {TConnectOutcome::TimedOut, 0};
          } else if (R < 0 || Failed) {
            int SoErr = 0;
            int Len = sizeof SoErr;
            ::getsockopt(S_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&SoErr), &Len);
            Result = {TConnectOutcome::Failed, R < 0 ? WSAGetLastError() : SoErr};
          }
        }
      }
    } else if (::connect(S_, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
      Result = {TConnectOutcome::Failed, WSAGetLastError()};
    }
    if (Result.Outcome == TConnectOutcome::Connected) {
      BOOL One = TRUE;
      ::setsockopt(S_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&One), sizeof One);
      ::setsockopt(S_, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSendBufferBytes), sizeof kSendBufferBytes);
      // From here on the socket is non-blocking; waits sleep on NetEvent_ and WakeEvent_.
      if (WSAEventSelect(S_, NetEvent_, FD_READ | FD_CLOSE) != 0)
        Result = {TConnectOutcome::Failed, WSAGetLastError()};
    }
    return Result;
  }

  bool WaitReadable(int Timeout) override {
    TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    WSAEVENT Events[2] = {WakeEvent_, NetEvent_};
    for (;;) {
      if (!Open_.load()) return false;
      // Reset before looking, so data that comes after the look sets the event again.
      WSAResetEvent(NetEvent_);
      if (SelectOne(S_, true, 0) != 0) return true;
      DWORD R = WSAWaitForMultipleEvents(2, Events, FALSE,
                                         Timeout > 0 ? MsLeft(Deadline) : WSA_INFINITE, FALSE);
      if (R != WSA_WAIT_EVENT_0 + 1) return false;  // closed, timed out or failed
    }
  }

  TIoResult Receive(char* Buffer, std::size_t Size) override {
    int Len = Size > 0x7fffffff ? 0x7fffffff : static_cast<int>(Size);
    for (;;) {
      int N = ::recv(S_, Buffer, Len, 0);
      if (N >= 0) return {N, 0};
      int Err = WSAGetLastError();
      if (Err != WSAEWOULDBLOCK) return {-1, Err};
      if (!WaitReadable(0)) return {-1, WSAESHUTDOWN};
    }
  }

  TIoResult Send(const char* Data, std::size_t Size, int Timeout) override {
    const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    int Len = Size > 0x7fffffff ? 0x7fffffff : static_cast<int>(Size);
    for (;;) {
      int N = ::send(S_, Data, Len, 0);
      if (N >= 0) return {N, 0};
      int Err = WSAGetLastError();
      if (Err != WSAEWOULDBLOCK) return {-1, Err};
      // The send buffer is full: wait for room, and give up once the socket is closed or the
      // limit has passed. Both are checked after every wait, since a socket may be reported
      // writable and still take nothing.
      if (!Open_.load()) return {-1, WSAESHUTDOWN};
      if (Timeout > 0 && MsLeft(Deadline) == 0) return {-1, WSAETIMEDOUT, true};
      const int Slice = Timeout > 0 ? static_cast<int>(std::min<DWORD>(MsLeft(Deadline), kSendWaitSliceMs))
                                    : kSendWaitSliceMs;
      SelectOne(S_, false, Slice);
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
      linger Abort{};
      Abort.l_onoff = 1;
      Abort.l_linger = 0;
      ::setsockopt(S_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&Abort), sizeof Abort);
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
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* List = nullptr;
  int R = ::getaddrinfo(Name.c_str(), nullptr, &Hints, &List);
  if (R != 0) return R == WSANO_DATA || R == WSANO_RECOVERY ? WSAHOST_NOT_FOUND : R;
  Address = ntohl(reinterpret_cast<sockaddr_in*>(List->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(List);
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
  char Buf[512] = {};
  DWORD N = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(Code), 0, Buf, sizeof Buf, nullptr);
  std::string Text(Buf, N);
  while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  if (Text.empty()) Text = "Unknown error " + std::to_string(Code);
  if (Text.back() != '.') Text += '.';
  return Text;
}

}  // namespace net

TNetErrorKind NetErrorKind(int Code) {
  switch (Code) {
    case WSAECONNREFUSED: return TNetErrorKind::Refused;
    case WSAETIMEDOUT: return TNetErrorKind::TimedOut;
    case WSAENETUNREACH: case WSAENETDOWN: return TNetErrorKind::NetworkUnreachable;
    case WSAEHOSTUNREACH: case WSAEHOSTDOWN: return TNetErrorKind::HostUnreachable;
    case WSAEACCES: return TNetErrorKind::AccessDenied;
    case WSAEMFILE: case WSAENOBUFS: case WSA_NOT_ENOUGH_MEMORY: return TNetErrorKind::NoResources;
    default: return TNetErrorKind::Other;
  }
}
