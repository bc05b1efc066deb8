// The bare TCP client of the emulator's tests over POSIX sockets or Winsock. Test thread only.
// Its Telnet side answers like the program does: DO/WILL ECHO and TTYPE agreed, all else refused,
// the terminal type "VT100".

#include "tests/peers/raw_client.h"

#include <stdexcept>

#include "tools/socket/loopback_socket.h"

namespace peers {
namespace {

using sock::TSocket;

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;

TSocket AsSock(long long Fd) { return static_cast<TSocket>(Fd); }

}  // namespace

TRawClient::TRawClient(const std::string& Address, int Port, std::size_t Limit) : Limit_(Limit) {
  sock::StartSockets();
  const TSocket S = sock::Dial(sock::LoopbackAddress(Address, Port));
  if (S == sock::kNoSocket) throw std::runtime_error("cannot connect to " + Address);
  Socket_ = static_cast<long long>(S);
}

TRawClient::~TRawClient() { Close(); }

void TRawClient::Close() {
  if (Socket_ != -1) sock::Close(AsSock(Socket_));
  Socket_ = -1;
}

void TRawClient::Send(std::string_view Bytes) {
  if (!sock::SendAll(AsSock(Socket_), Bytes)) throw std::runtime_error("send failed");
}

TReadEnd TRawClient::ReadOnce(std::chrono::milliseconds Limit) {
  const short Events = sock::Poll(AsSock(Socket_), POLLIN, static_cast<int>(Limit.count()));
  if (Events == 0) return TReadEnd::TimedOut;
  // Wine's WSAPoll takes a reset's error for itself and recv then reports a plain end.
  if (Events & POLLERR) return TReadEnd::Reset;
  char Buffer[65536];
  const long long N = sock::Receive(AsSock(Socket_), Buffer, sizeof Buffer);
  if (N == 0) return TReadEnd::Closed;
  if (N < 0) return sock::IsReset(sock::LastError()) ? TReadEnd::Reset : TReadEnd::Closed;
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
