// The shared socket calls over POSIX sockets or Winsock; see loopback_socket.h. Any thread.
#include "tools/socket/loopback_socket.h"

#include <stdexcept>

#ifdef _WIN32
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sock {
namespace {

#ifdef _WIN32
constexpr int kSendFlags = 0;
constexpr int kShutSend = SD_SEND;
void RestoreError(int Code) { WSASetLastError(Code); }

struct TWinsock {
  TWinsock() {
    WSADATA data;
    Code = WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~TWinsock() {
    if (Code == 0) WSACleanup();
  }
  int Code;
};
#else
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutSend = SHUT_WR;
void RestoreError(int Code) { errno = Code; }
#endif

}  // namespace

#ifdef _WIN32
int StartSockets() {
  static const TWinsock winsock;
  return winsock.Code;
}
int LastError() { return WSAGetLastError(); }
std::string ErrorText(int Code) { return "Winsock error " + std::to_string(Code); }
bool WouldBlock(int Code) { return Code == WSAEWOULDBLOCK; }
bool IsReset(int Code) { return Code == WSAECONNRESET || Code == WSAECONNABORTED; }
void Close(TSocket S) { closesocket(S); }
void SetNonBlocking(TSocket S, bool On) {
  u_long value = On ? 1 : 0;
  ioctlsocket(S, FIONBIO, &value);
}
short Poll(TSocket S, short Events, int Ms) {
  WSAPOLLFD fd{S, Events, 0};
  return WSAPoll(&fd, 1, Ms) > 0 ? fd.revents : 0;
}
#else
int StartSockets() { return 0; }
int LastError() { return errno; }
std::string ErrorText(int Code) { return std::strerror(Code); }
bool WouldBlock(int Code) { return Code == EAGAIN || Code == EWOULDBLOCK || Code == EINTR; }
bool IsReset(int Code) { return Code == ECONNRESET; }
void Close(TSocket S) { close(S); }
void SetNonBlocking(TSocket S, bool On) {
  const int flags = fcntl(S, F_GETFL);
  fcntl(S, F_SETFL, On ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}
short Poll(TSocket S, short Events, int Ms) {
  pollfd fd{S, Events, 0};
  return poll(&fd, 1, Ms) > 0 ? fd.revents : 0;
}
#endif

sockaddr_in LoopbackAddress(const std::string& Address, int Port) {
  if (Address.rfind("127.", 0) != 0) throw std::runtime_error("loopback addresses only");
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<unsigned short>(Port));
  if (inet_pton(AF_INET, Address.c_str(), &at.sin_addr) != 1)
    throw std::runtime_error("bad address " + Address);
  return at;
}

sockaddr_in LocalAddress(TSocket S) {
  sockaddr_in at{};
  socklen_t len = sizeof at;
  if (getsockname(S, reinterpret_cast<sockaddr*>(&at), &len) != 0) at.sin_family = 0;
  return at;
}

TSocket Listen(const sockaddr_in& At, int Backlog, bool ReuseAddress) {
  const TSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return kNoSocket;
  if (ReuseAddress) SetOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
  if (bind(s, reinterpret_cast<const sockaddr*>(&At), sizeof At) != 0 || listen(s, Backlog) != 0) {
    const int code = LastError();
    Close(s);
    RestoreError(code);  // the close must not hide why
    return kNoSocket;
  }
  return s;
}

TSocket Accept(TSocket Listener, int Ms) {
  if (!WaitReadable(Listener, Ms)) return kNoSocket;
  return accept(Listener, nullptr, nullptr);
}

TSocket Dial(const sockaddr_in& To) {
  const TSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return kNoSocket;
  if (connect(s, reinterpret_cast<const sockaddr*>(&To), sizeof To) != 0) {
    Close(s);
    return kNoSocket;
  }
  return s;
}

void SetOption(TSocket S, int Level, int Name, int Value) {
  setsockopt(S, Level, Name, reinterpret_cast<const char*>(&Value), sizeof Value);
}

bool WaitReadable(TSocket S, int Ms) { return Poll(S, POLLIN, Ms) != 0; }
bool WaitWritable(TSocket S, int Ms) { return (Poll(S, POLLOUT, Ms) & POLLOUT) != 0; }

long long Send(TSocket S, std::string_view Bytes) {
  return send(S, Bytes.data(), static_cast<int>(Bytes.size()), kSendFlags);
}

long long Receive(TSocket S, char* Buffer, std::size_t Size) {
  return recv(S, Buffer, static_cast<int>(Size), 0);
}

bool SendAll(TSocket S, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const long long n = Send(S, Bytes);
    if (n <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ShutdownSend(TSocket S) { shutdown(S, kShutSend); }

void ResetAndClose(TSocket S) {
  linger linger{};
  linger.l_onoff = 1;
  linger.l_linger = 0;
  setsockopt(S, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger);
  Close(S);
}

}  // namespace sock
