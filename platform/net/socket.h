// The system stream socket behind TTcpConnection: one interface, a POSIX and a Winsock
// implementation (socket_posix.cpp, socket_winsock.cpp). The owner's thread opens, connects and
// releases it; while it is open a reader thread may wait, receive and close concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace net {

// The outcome of one receive or send: Bytes > 0 transferred, Bytes == 0 with Code 0 the peer's
// orderly close (receive) or nothing accepted (send), Bytes < 0 a failure with its system Code,
// or, with TimedOut, a send whose peer took nothing within its limit.
struct TIoResult {
  std::ptrdiff_t Bytes = 0;
  int Code = 0;
  bool TimedOut = false;
};

enum class TConnectOutcome { Connected, Failed, TimedOut };

struct TConnectResult {
  TConnectOutcome Outcome = TConnectOutcome::Failed;
  int Code = 0;  // the system error when Failed
};

// The most of our bytes a connection holds for a peer that does not read them. A session sends a
// few hundred bytes, so this is room to spare, and a peer that stops reading is found out at the
// send limit after this much, not after the megabytes a system's buffer may grow to.
constexpr int kSendBufferBytes = 64 * 1024;

class TSocket {
 public:
  virtual ~TSocket() = default;

  // Owner's thread, no other thread using the socket: releases any earlier descriptor and opens
  // a new stream socket, marked open. Returns 0 or the system error code.
  virtual int Open() = 0;

  // Any thread.
  virtual bool IsOpen() const = 0;

  // The connecting thread: connects to Address (IPv4, host order) and Port. TimeLimit > 0 bounds
  // the attempt; 0 or less waits without a limit. A Close from another thread ends the wait, and
  // the attempt fails.
  virtual TConnectResult Connect(std::uint32_t Address, std::uint16_t Port, int TimeLimit) = 0;

  // Reader thread: blocks until the socket can be read (data, the peer's close or an error) and
  // returns true; returns false when Timeout ms (> 0) pass first or the socket is closed
  // meanwhile. Timeout 0 waits without a limit. Nothing polls: the thread sleeps in the system.
  virtual bool WaitReadable(int Timeout) = 0;

  // Reader thread: one receive of at most Size bytes.
  virtual TIoResult Receive(char* Buffer, std::size_t Size) = 0;

  // Any thread (never two at once): one send, waiting for room while the peer takes nothing, at
  // most Timeout ms (> 0; 0 waits without a limit), then TimedOut. May accept fewer than Size
  // bytes. A close from another thread ends the wait at once, as a failure.
  virtual TIoResult Send(const char* Data, std::size_t Size, int Timeout) = 0;

  // Any thread: clears the open mark and, if this call cleared it, shuts the connection down
  // (sending side first), which wakes a WaitReadable or Receive blocked in another thread.
  // Returns whether this call closed it, so of two racing callers exactly one gets true. The
  // descriptor itself stays allocated until Open or the destructor, when no thread can use it.
  virtual bool Close() = 0;

  // Reader thread, as it ends, after Close: frees the descriptor at once, so that the peer
  // learns of the end even while our bytes wait for room it never makes; with Reset the
  // connection is reset (RST), whatever is still queued. The owner's thread uses the socket
  // again only after it has joined the reader.
  virtual void Release(bool Reset) = 0;
};

// Owner's thread.
std::unique_ptr<TSocket> NewSocket();

// Looks Name up as an IPv4 host (no time limit of its own: TTcpConnection bounds it). Returns 0
// and sets Address (host order), or an error code for which ErrorText gives the text. Any thread.
int LookupIPv4(const std::string& Name, std::uint32_t& Address);

// The system's error codes that the connection tells apart.
int HostNotFoundCode();
int InvalidArgumentCode();
// The connection was aborted or the socket shut down: the socket is closed before reporting.
bool IsAbortedOrShutDown(int Code);
// The same, or a reset by the peer (sends only).
bool IsAbortedResetOrShutDown(int Code);

// A readable text for a code from this layer, ending in a full stop.
std::string ErrorText(int Code);

}  // namespace net
