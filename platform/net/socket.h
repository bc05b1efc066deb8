// The system-socket module: every socket call of the two programs, and of the player emulator
// and the test peers over tools/socket, behind one interface over POSIX (socket_posix.cpp) or
// Winsock (socket_winsock.cpp). The search suites' LAN peer (tests/lan) and bench/ make their
// own system calls, and the banner's address (local_address) asks the system's host calls
// itself. Sockets are IPv4 TCP and open non-blocking; a call the system interrupted is retried
// here, and WouldBlock is the one rule for a call that would have waited. Any thread; a socket
// is used by the threads its owner names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/clock.h"  // MsLeft, by which every caller computes a wait's milliseconds

namespace net {

// A descriptor on POSIX, a SOCKET on Winsock (whose INVALID_SOCKET is -1 too).
using TSocketHandle = std::intptr_t;
inline constexpr TSocketHandle kNoSocket = -1;

// The outcome of one receive or send: Bytes > 0 transferred, Bytes == 0 with Code 0 the peer's
// orderly close (receive) or nothing accepted (send), Bytes < 0 a failure with its system Code,
// or, with TimedOut, a send whose peer took nothing within its limit.
struct TIoResult {
  std::ptrdiff_t Bytes = 0;
  int Code = 0;
  bool TimedOut = false;
};

// Winsock's start-up, once per process and cleaned up at its exit: 0, or the error of that one
// start-up, which stays the answer. OpenStream, TSocketWait::Open and LookupIPv4 make sure of
// it. Always 0 on POSIX.
int StartSockets();

// A non-blocking stream socket (on POSIX not inherited by programs this one starts). Returns 0
// and sets S, or the system's error.
int OpenStream(TSocketHandle& S);
// Starts a connect to Address (host order) and Port: 0 when it is under way or done (wait for
// S to be writable, then read PendingError), else the system's error.
int StartConnect(TSocketHandle S, std::uint32_t Address, std::uint16_t Port);
// The socket's pending error (SO_ERROR), cleared by the reading: after a connect's wait, 0 when
// it connected.
int PendingError(TSocketHandle S);

// Binds S to Address:Port (host order; Port 0 an ephemeral one) and listens. ReuseAddress sets
// SO_REUSEADDR first, so a restarted server need not wait out its last run's TIME_WAIT. 0 or
// the system's error.
int Listen(TSocketHandle S, std::uint32_t Address, std::uint16_t Port, int Backlog, bool ReuseAddress);
// One accept on a listener that a wait found readable: the new connection, non-blocking, or
// kNoSocket when none is waiting after all or the accept failed.
TSocketHandle Accept(TSocketHandle Listener);
// The address and port S is bound to, in host order; false when they cannot be read.
bool LocalAddress(TSocketHandle S, std::uint32_t& Address, std::uint16_t& Port);

// For peers that want a send or receive to wait in the system (the tools' test peers).
void SetNonBlocking(TSocketHandle S, bool On);
// Each write leaves at once as its own segment (TCP_NODELAY).
void SetNoDelay(TSocketHandle S);
void SetSendBuffer(TSocketHandle S, int Bytes);
void SetReceiveBuffer(TSocketHandle S, int Bytes);

// One send and one receive as the system does them, an interrupted call retried. A send to a
// peer that has gone fails; it never raises SIGPIPE.
TIoResult Send(TSocketHandle S, const char* Data, std::size_t Size);
TIoResult Receive(TSocketHandle S, char* Buffer, std::size_t Size);

// After a receive gave the end of the stream: whether the peer reset the connection after all.
// Wine's recv reports a reset as an end; Windows' and POSIX's own report it as IsReset. Peers
// that must tell the two apart ask; the connection above reads both as the peer's end.
bool EndWasReset(TSocketHandle S);

enum class TShutdown { Send, Both };
// Send: our end of the stream (FIN), the socket still reads. Both: also wakes a receive or a
// wait blocked on S in another thread.
void Shutdown(TSocketHandle S, TShutdown How);
void CloseSocket(TSocketHandle S);
// Closes with RST instead of FIN (linger on, with a zero time), whatever is still queued.
void ResetSocket(TSocketHandle S);

// One socket a wait watches.
struct TWaitItem {
  TSocketHandle Handle = kNoSocket;
  bool ForWrite = false;  // a connect's end or room to send; else bytes, the peer's close or an error
  bool Ready = false;     // set by the wait
};

// Waits over many sockets at once (poll on POSIX; select on Winsock, its sets as long as each
// call's list), and a wake another thread triggers: a pipe on POSIX, a loopback
// UDP socket sent to itself on Winsock. A wake stays until Rearm, so it ends every wait after it.
class TSocketWait {
 public:
  TSocketWait() = default;
  ~TSocketWait();
  TSocketWait(const TSocketWait&) = delete;
  TSocketWait& operator=(const TSocketWait&) = delete;

  // Makes the wake, before any other call: 0 or the system's error.
  int Open();
  // Whether Open made the wake.
  bool IsOpen() const { return WakeRead_ != kNoSocket; }
  // No thread waiting or waking: takes a wake back.
  void Rearm();
  // Waits at most TimeoutMs (< 0: without a limit) for any of the Count Items, marks the ready
  // ones and returns true (none ready: the time passed); returns false when woken, or when the
  // wait failed. Several threads may wait at once.
  bool Wait(TWaitItem* Items, std::size_t Count, int TimeoutMs);
  // Any thread: ends a Wait under way, and every later one until Rearm.
  void Wake();

 private:
  TSocketHandle WakeRead_ = kNoSocket;
  TSocketHandle WakeWrite_ = kNoSocket;  // the same socket as WakeRead_ on Winsock
};

// One socket, nothing to wake it: whether it became ready within TimeoutMs (< 0: no limit).
bool WaitReady(TSocketHandle S, bool ForWrite, int TimeoutMs);

// Program start, before any thread: the soft limit on descriptors raised to the hard one, as a
// program that holds a socket per address needs (POSIX; nothing on Windows).
void RaiseDescriptorLimit();

// Makes room for about Count sockets where a process may raise its own limit, and returns how
// many it may hold at once beside the descriptors it holds now and a reserve for the toolkit
// and the rest of the program: an eighth of the limit, at least 4, at most 64 (at a limit too
// low for that and 8 sockets, half of what is free).
std::size_t SocketRoom(std::size_t Count);

// Looks Name up as an IPv4 host (no time limit of its own: TTcpConnection bounds it). Returns 0
// and sets Address (host order), or an error code for which ErrorText gives the text.
int LookupIPv4(const std::string& Name, std::uint32_t& Address);

// The system's error codes that callers tell apart.
int HostNotFoundCode();
int InvalidArgumentCode();
int ShutDownCode();
int TimedOutCode();
// Code only says that the call would have waited.
bool WouldBlock(int Code);
// No socket, buffer, memory or local port left for this process: try again when some are
// closed. The one list of each system, which NetErrorKind reads as NoResources too.
bool OutOfSockets(int Code);
// The connection was torn down under us: the peer's reset (ECONNRESET), or the system's abort of
// it (ECONNABORTED, as Windows reports a connection it gave up). Both systems by this one rule.
bool IsReset(int Code);
// IsReset, or our own socket shut down, or (POSIX, sends only) a peer that has gone: the
// connection reads all of them as the peer's end.
bool IsAbortedResetOrShutDown(int Code);

// A readable text for a code from this module, ending in a full stop.
std::string ErrorText(int Code);

}  // namespace net
