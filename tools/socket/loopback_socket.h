// The player emulator's and the test peers' socket calls: the system-socket module
// (platform/net/socket.h) narrowed to IPv4 on loopback, for peers that block in the system as a
// plain server does (every socket made here blocks unless SetNonBlocking says otherwise). No
// state of its own; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/socket.h"

namespace sock {

using net::TSocketHandle;  // the module's handle, by its own name
using net::kNoSocket;

// An IPv4 address and port, both in host order.
struct TAddress {
  std::uint32_t Address = 0;
  std::uint16_t Port = 0;
};

// Winsock's start-up (net::StartSockets): 0 or its error. Always 0 on POSIX.
inline int StartSockets() { return net::StartSockets(); }

// Address:Port, when Address is a dotted IPv4 address in 127.0.0.0/8; throws
// std::runtime_error otherwise ("loopback addresses only", "bad address ...").
TAddress LoopbackAddress(const std::string& Address, int Port);
// The address a socket is bound to; Address 0 when it cannot be read.
TAddress LocalAddress(TSocketHandle S);

// A socket listening on exactly At; kNoSocket when that fails, *Code (when given) telling why.
// ReuseAddress: SO_REUSEADDR first, so a restarted run need not wait out the last one's
// TIME_WAIT.
TSocketHandle Listen(const TAddress& At, int Backlog, bool ReuseAddress, int* Code = nullptr);
// Waits at most Ms for a connection on Listener and accepts it; kNoSocket when none came.
TSocketHandle Accept(TSocketHandle Listener, int Ms);
// A connect to To, waiting as long as the system lets it; kNoSocket when it fails.
TSocketHandle Dial(const TAddress& To);

inline void SetNonBlocking(TSocketHandle S, bool On = true) { net::SetNonBlocking(S, On); }

// Whether a recv would not wait (data, the end of the stream, or an error), after waiting at
// most Ms for it.
inline bool WaitReadable(TSocketHandle S, int Ms) { return net::WaitReady(S, false, Ms); }
// Whether the socket takes a send (or a connect ended), after waiting at most Ms.
inline bool WaitWritable(TSocketHandle S, int Ms) { return net::WaitReady(S, true, Ms); }

// One send and one recv: the bytes moved, 0 for the end of the stream, -1 for a failure (a
// peer that closed first fails a send, never raising SIGPIPE). net::Send and net::Receive tell
// the failure's code.
inline long long Send(TSocketHandle S, std::string_view Bytes) { return net::Send(S, Bytes.data(), Bytes.size()).Bytes; }
inline long long Receive(TSocketHandle S, char* Buffer, std::size_t Size) { return net::Receive(S, Buffer, Size).Bytes; }
// Sends every byte on a blocking socket; false when a send fails.
bool SendAll(TSocketHandle S, std::string_view Bytes);

// Our side's end of the stream (FIN); the socket still reads.
inline void ShutdownSend(TSocketHandle S) { net::Shutdown(S, net::TShutdown::Send); }
inline void Close(TSocketHandle S) { net::CloseSocket(S); }
// Closes with RST instead of FIN.
inline void ResetAndClose(TSocketHandle S) { net::ResetSocket(S); }

}  // namespace sock
