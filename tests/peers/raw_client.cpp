// The bare TCP client of the emulator's tests over the loopback socket calls. Test thread only.
// Its Telnet side answers like the program does: DO/WILL ECHO and TTYPE agreed, all else refused,
// the terminal type "VT100".

#include "tests/peers/raw_client.h"

#include <stdexcept>

#include "base/clock.h"
#include "tools/socket/loopback_socket.h"

namespace peers {
namespace {

using sock::TSocketHandle;

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;

TSocketHandle AsSock(long long Fd) { return static_cast<TSocketHandle>(Fd); }

}  // namespace

TRawClient::TRawClient(const std::string& Address, int Port, std::size_t Limit) : Limit_(Limit) {
  sock::StartSockets();
  const TSocketHandle s = sock::Dial(sock::LoopbackAddress(Address, Port));
  if (s == sock::kNoSocket) throw std::runtime_error("cannot connect to " + Address);
  Socket_ = static_cast<long long>(s);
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
  if (!sock::WaitReadable(AsSock(Socket_), static_cast<int>(Limit.count()))) return TReadEnd::TimedOut;
  char buffer[65536];
  const net::TIoResult got = net::Receive(AsSock(Socket_), buffer, sizeof buffer);
  if (got.Bytes == 0) return net::EndWasReset(AsSock(Socket_)) ? TReadEnd::Reset : TReadEnd::Closed;
  if (got.Bytes < 0) return net::IsReset(got.Code) ? TReadEnd::Reset : TReadEnd::Closed;
  const auto n = static_cast<std::size_t>(got.Bytes);
  if (n > Limit_ - Raw_.size()) return TReadEnd::TooMuch;
  Take(std::string_view(buffer, n));
  return TReadEnd::Data;
}

TReadEnd TRawClient::ReadUntil(std::string_view Wanted, std::chrono::milliseconds Limit) {
  const TClock::time_point deadline = TClock::now() + Limit;
  while (!(Text_.size() >= Wanted.size() && Text_.compare(Text_.size() - Wanted.size(), Wanted.size(), Wanted) == 0)) {
    const int left = MsLeft(deadline);
    if (left == 0) return TReadEnd::TimedOut;
    const TReadEnd end = ReadOnce(std::chrono::milliseconds(left));
    if (end != TReadEnd::Data) return end;
  }
  return TReadEnd::Data;
}

TReadEnd TRawClient::ReadToEnd(std::chrono::milliseconds Limit) {
  const TClock::time_point deadline = TClock::now() + Limit;
  for (;;) {
    const int left = MsLeft(deadline);
    if (left == 0) return TReadEnd::TimedOut;
    const TReadEnd end = ReadOnce(std::chrono::milliseconds(left));
    if (end != TReadEnd::Data) return end;
  }
}

std::string TRawClient::TakeText() {
  std::string out;
  out.swap(Text_);
  return out;
}

void TRawClient::Take(std::string_view Bytes) {
  Raw_ += Bytes;
  for (char c : Bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (Pending_.empty()) {
      if (b == kIac) Pending_ += c; else Text_ += c;
      continue;
    }
    Pending_ += c;
    const auto verb = static_cast<unsigned char>(Pending_[1]);
    if (Pending_.size() == 2) {
      if (verb == kIac) { Text_ += c; Pending_.clear(); }
      else if (verb < kSb) Pending_.clear();  // a two-byte command: nothing to do
      continue;
    }
    if (verb >= kWill && verb <= kDont) {
      const auto option = b;
      unsigned char reply;
      if (verb == kDo) reply = (option == 1 || option == 24) ? kWill : kWont;
      else if (verb == kDont) reply = kWont;
      else if (verb == kWill) reply = option == 1 ? kDo : kDont;
      else reply = kDont;
      Send(std::string{char(kIac), char(reply), char(option)});
      Pending_.clear();
    } else if (verb == kSb && b == kSe && static_cast<unsigned char>(Pending_[Pending_.size() - 2]) == kIac) {
      if (Pending_.size() >= 4 && Pending_[3] == 1)  // TTYPE SEND
        Send(std::string{char(kIac), char(kSb), 24, 0} + "VT100" + std::string{char(kIac), char(kSe)});
      Pending_.clear();
    }
  }
}

}  // namespace peers
