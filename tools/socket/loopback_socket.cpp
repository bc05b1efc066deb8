// The loopback calls of loopback_socket.h over the system-socket module. Any thread.
#include "tools/socket/loopback_socket.h"

#include <stdexcept>

namespace sock {
namespace {

// A dotted IPv4 address of four decimal parts 0..255, into Value (host order).
bool ParseDotted(const std::string& Text, std::uint32_t& Value) {
  std::uint32_t value = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (pos >= Text.size() || Text[pos++] != '.')) return false;
    const std::size_t from = pos;
    std::uint32_t n = 0;
    while (pos < Text.size() && Text[pos] >= '0' && Text[pos] <= '9' && pos - from < 3) n = n * 10 + (Text[pos++] - '0');
    // No leading zeros: other parsers read 010 as octal.
    if (pos == from || n > 255 || (pos - from > 1 && Text[from] == '0')) return false;
    value = value << 8 | n;
  }
  if (pos != Text.size()) return false;
  Value = value;
  return true;
}

// A blocking socket from a non-blocking one the module made; kNoSocket stays.
TSocket Blocking(TSocket S) {
  if (S != kNoSocket) net::SetNonBlocking(S, false);
  return S;
}

}  // namespace

TAddress LoopbackAddress(const std::string& Address, int Port) {
  if (Address.rfind("127.", 0) != 0) throw std::runtime_error("loopback addresses only");
  TAddress at;
  if (!ParseDotted(Address, at.Address)) throw std::runtime_error("bad address " + Address);
  at.Port = static_cast<std::uint16_t>(Port);
  return at;
}

TAddress LocalAddress(TSocket S) {
  TAddress at;
  if (!net::LocalAddress(S, at.Address, at.Port)) at = {};
  return at;
}

TSocket Listen(const TAddress& At, int Backlog, bool ReuseAddress, int* Code) {
  TSocket s = kNoSocket;
  int code = net::OpenStream(s);
  if (code == 0 && (code = net::Listen(s, At.Address, At.Port, Backlog, ReuseAddress)) != 0) net::CloseSocket(s);
  if (Code) *Code = code;
  return code == 0 ? Blocking(s) : kNoSocket;
}

TSocket Accept(TSocket Listener, int Ms) {
  if (!WaitReadable(Listener, Ms)) return kNoSocket;
  return Blocking(net::Accept(Listener));
}

TSocket Dial(const TAddress& To) {
  TSocket s = kNoSocket;
  if (net::OpenStream(s) != 0) return kNoSocket;
  if (net::StartConnect(s, To.Address, To.Port) != 0 || !WaitWritable(s, -1) || net::PendingError(s) != 0) {
    net::CloseSocket(s);
    return kNoSocket;
  }
  return Blocking(s);
}

bool SendAll(TSocket S, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const long long n = Send(S, Bytes);
    if (n <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace sock
