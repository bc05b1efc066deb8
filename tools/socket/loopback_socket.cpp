// The loopback calls of loopback_socket.h over the system-socket module. Any thread.
#include "tools/socket/loopback_socket.h"

#include <stdexcept>

#include "platform/net/dotted_address.h"

namespace sock {
namespace {

// A blocking socket from a non-blocking one the module made; kNoSocket stays.
TSocketHandle Blocking(TSocketHandle S) {
  if (S != kNoSocket) net::SetNonBlocking(S, false);
  return S;
}

}  // namespace

TAddress LoopbackAddress(const std::string& Address, int Port) {
  if (Address.rfind("127.", 0) != 0) throw std::runtime_error("loopback addresses only");
  TAddress at;
  if (!net::ParseDottedAddress(Address, at.Address)) throw std::runtime_error("bad address " + Address);
  at.Port = static_cast<std::uint16_t>(Port);
  return at;
}

TAddress LocalAddress(TSocketHandle S) {
  TAddress at;
  // Clears both fields, so a failed call can't leave one of them half filled.
  if (!net::LocalAddress(S, at.Address, at.Port)) at = {};
  return at;
}

TSocketHandle Listen(const TAddress& At, int Backlog, bool ReuseAddress, int* Code) {
  TSocketHandle s = kNoSocket;
  int code = net::OpenStream(s);
  // A failed open short-circuits past the close; only a socket that opened but can't listen is
  // closed here.
  if (code == 0 && (code = net::Listen(s, At.Address, At.Port, Backlog, ReuseAddress)) != 0) net::CloseSocket(s);
  if (Code) *Code = code;
  // Chosen by code, since s may still hold the closed handle.
  return code == 0 ? Blocking(s) : kNoSocket;
}

TSocketHandle Accept(TSocketHandle Listener, int Ms) {
  // The blocking listener would otherwise hold accept past Ms.
  if (!WaitReadable(Listener, Ms)) return kNoSocket;
  return Blocking(net::Accept(Listener));
}

TSocketHandle Dial(const TAddress& To) {
  TSocketHandle s = kNoSocket;
  if (net::OpenStream(s) != 0) return kNoSocket;
  // Writable means only that the connect ended; the pending error tells whether it succeeded.
  if (net::StartConnect(s, To.Address, To.Port) != 0 || !WaitWritable(s, -1) || net::PendingError(s) != 0) {
    net::CloseSocket(s);
    return kNoSocket;
  }
  return Blocking(s);
}

bool SendAll(TSocketHandle S, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const long long n = Send(S, Bytes);
    if (n <= 0) return false;
    // A send may take only part: 4 of 10 bytes leaves 6 for the next round.
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace sock
