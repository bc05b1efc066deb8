// The bare TCP client of the emulator's tests over POSIX sockets or Winsock. Test thread only.
// Its Telnet side answers like the program does: DO/WILL ECHO and TTYPE agreed, all else refused,
// the terminal type "VT100".

#include "tests/peers/raw_client.h"

#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace peers {
namespace {

#ifdef _WIN32
using TSocket = SOCKET;
int PollOne(WSAPOLLFD& Fd, int Ms) { return WSAPoll(&Fd, 1, Ms); }
using TPollFd = WSAPOLLFD;
void CloseSocket(TSocket S) { closesocket(S); }
bool IsReset() { return WSAGetLastError() == WSAECONNRESET || WSAGetLastError() == WSAECONNABORTED; }
constexpr int kSendFlags = 0;
struct TWinsock {
  TWinsock() { WSADATA D; WSAStartup(MAKEWORD(2, 2), &D); }
  ~TWinsock() { WSACleanup(); }
};
#else
using TSocket = int;
int PollOne(pollfd& Fd, int Ms) { return poll(&Fd, 1, Ms); }
using TPollFd = pollfd;
void CloseSocket(TSocket S) { close(S); }
bool IsReset() { return errno == ECONNRESET; }
// A server that closed first makes the send fail instead of ending the suite with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
struct TWinsock {};
#endif

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;

}  // namespace

TRawClient::TRawClient(const std::string& Address, int Port, std::size_t Limit) : Limit_(Limit) {
  [[maybe_unused]] static TWinsock Winsock;
  const TSocket S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_port = htons(static_cast<unsigned short>(Port));
  inet_pton(AF_INET, Address.c_str(), &Addr.sin_addr);
  if (connect(S, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0) {
    CloseSocket(S);
    throw std::runtime_error("cannot connect to " + Address);
  }
  Socket_ = static_cast<long long>(S);
}

TRawClient::~TRawClient() { Close(); }

void TRawClient::Close() {
  if (Socket_ != -1) CloseSocket(static_cast<TSocket>(Socket_));
  Socket_ = -1;
}

void TRawClient::Send(std::string_view Bytes) {
  const auto S = static_cast<TSocket>(Socket_);
  while (!Bytes.empty()) {
    const auto N = send(S, Bytes.data(), static_cast<int>(Bytes.size()), kSendFlags);
    if (N <= 0) throw std::runtime_error("send failed");
    Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
}

TReadEnd TRawClient::ReadOnce(std::chrono::milliseconds Limit) {
  TPollFd Fd{};
  Fd.fd = static_cast<TSocket>(Socket_);
  Fd.events = POLLIN;
  if (PollOne(Fd, static_cast<int>(Limit.count())) <= 0) return TReadEnd::TimedOut;
  // Wine's WSAPoll takes a reset's error for itself and recv then reports a plain end.
  if (Fd.revents & POLLERR) return TReadEnd::Reset;
  char Buffer[65536];
  const auto N = recv(Fd.fd, Buffer, static_cast<int>(sizeof Buffer), 0);
  if (N == 0) return TReadEnd::Closed;
  if (N < 0) return IsReset() ? TReadEnd::Reset : TReadEnd::Closed;
  if (static_cast<std::size_t>(N) > Limit_ - Raw_.size()) return TReadEnd::TooMuch;
  Take(std::string_view(Buffer, static_cast<std::size_t>(N)));
  return TReadEnd::Data;
}

TReadEnd TRawClient::ReadUntil(std::string_view Wanted, std::chrono::milliseconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (!(Text_.size() >= Wanted.size() && Text_.compare(Text_.size() - Wanted.size(), Wanted.size(), Wanted) == 0)) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return TReadEnd::TimedOut;
    const TReadEnd End = ReadOnce(Left);
    if (End != TReadEnd::Data) return End;
  }
  return TReadEnd::Data;
}

TReadEnd TRawClient::ReadToEnd(std::chrono::milliseconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return TReadEnd::TimedOut;
    const TReadEnd End = ReadOnce(Left);
    if (End != TReadEnd::Data) return End;
  }
}

std::string TRawClient::TakeText() {
  std::string Out;
  Out.swap(Text_);
  return Out;
}

void TRawClient::Take(std::string_view Bytes) {
  Raw_ += Bytes;
  for (char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if (Pending_.empty()) {
      if (B == kIac) Pending_ += C; else Text_ += C;
      continue;
    }
    Pending_ += C;
    const auto Verb = static_cast<unsigned char>(Pending_[1]);
    if (Pending_.size() == 2) {
      if (Verb == kIac) { Text_ += C; Pending_.clear(); }
      else if (Verb < kSb) Pending_.clear();  // a two-byte command: nothing to do
      continue;
    }
    if (Verb >= kWill && Verb <= kDont) {
      const auto Option = B;
      unsigned char Reply;
      if (Verb == kDo) Reply = (Option == 1 || Option == 24) ? kWill : kWont;
      else if (Verb == kDont) Reply = kWont;
      else if (Verb == kWill) Reply = Option == 1 ? kDo : kDont;
      else Reply = kDont;
      Send(std::string{char(kIac), char(Reply), char(Option)});
      Pending_.clear();
    } else if (Verb == kSb && B == kSe && static_cast<unsigned char>(Pending_[Pending_.size() - 2]) == kIac) {
      if (Pending_.size() >= 4 && Pending_[3] == 1)  // TTYPE SEND
        Send(std::string{char(kIac), char(kSb), 24, 0} + "VT100" + std::string{char(kIac), char(kSe)});
      Pending_.clear();
    }
  }
}

}  // namespace peers
