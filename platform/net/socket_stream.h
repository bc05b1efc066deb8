// The stream socket behind TTcpConnection, portable over the system-socket module (socket.h).
// The owner's thread opens, connects and releases it; while it is open a reader thread may wait,
// receive and close concurrently, and any thread may send.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net/connect_retry.h"
#include "platform/net/socket.h"

namespace net {

enum class TConnectOutcome { Connected, Failed, TimedOut };

struct TConnectResult {
  TConnectOutcome Outcome = TConnectOutcome::Failed;
  int Code = 0;  // the system error when Failed
};

// The most of our bytes a connection holds for a peer that does not read them. A session sends a
// few hundred bytes, so this is room to spare, and a peer that stops reading is found out at the
// send limit after this much, not after the megabytes a system's buffer may grow to.
constexpr int kSendBufferBytes = 64 * 1024;

class TSocketStream {
 public:
  TSocketStream() = default;
  ~TSocketStream();
  TSocketStream(const TSocketStream&) = delete;
  TSocketStream& operator=(const TSocketStream&) = delete;

  // Owner's thread, no other thread using the socket: releases any earlier descriptor and opens
  // a new stream socket, marked open. Returns 0 or the system error code.
  int Open();

  // Any thread.
  bool IsOpen() const { return Open_.load(); }

  // Owner's thread, before Connect: while the peer has said nothing on the connection, a fresh
  // connection to the same address is dialled beside it every Ms from the connect (0 or less:
  // never), and whichever of the two speaks first is kept (see WaitReadable). A peer whose first
  // connection never completed on its side (our handshake's last ACK lost, its late resend after
  // the wait) is reached on the fresh one; a peer that is only slow is still heard on the first.
  void SetFirstWordLimit(int Ms) { FirstWordLimit_ = Ms; }

  // The connecting thread: connects to Address (IPv4, host order) and Port. TimeLimit > 0 bounds
  // the connect; 0 or less waits without a limit. While nothing has answered, a fresh attempt
  // starts at each of kConnectRetryMs; the first attempt to complete is the connection, the
  // others are closed. A failed attempt never ends one still pending: the connect fails only
  // once every attempt has failed (Code: the refusal when all were refused, else the first other
  // failure), or times out at its limit. A Close from another thread ends the wait, and the
  // connect fails.
  TConnectResult Connect(std::uint32_t Address, std::uint16_t Port, int TimeLimit);

  // Any thread: how many attempts the running or last Connect has begun so far, the first and
  // each fresh one whose SYN went out. What a watcher (a test) can wait on.
  int ConnectAttempts() const { return Attempts_.load(); }

  // Reader thread: blocks until the socket can be read (data, the peer's close or an error) and
  // returns true; returns false when Timeout ms (> 0) pass first or the socket is closed
  // meanwhile. Timeout 0 waits without a limit. Nothing polls: the thread sleeps in the system.
  // Before the peer's first word, with a first-word limit set: at each limit since the connect a
  // fresh connection replaces the last fresh one (never the first), so at most two are open; the
  // first connection readable (a byte, its close, an error) wins, or the fresh one once a byte
  // has come on it; the other is closed, nothing ever sent on it. A fresh one that ends or fails
  // before a word is dropped. A Close wakes the wait whichever sockets it watches.
  bool WaitReadable(int Timeout);

  // Reader thread: one receive of at most Size bytes, waiting for them as WaitReadable(0) does;
  // the bytes a fresh connection won with come first.
  TIoResult Receive(char* Buffer, std::size_t Size);

  // Any thread (never two at once; and, with a first-word limit, none before the peer's first
  // word, whose wait may put another socket in place): one send, waiting for room while the peer takes nothing, at
  // most Timeout ms (> 0; 0 waits without a limit), then TimedOut. May accept fewer than Size
  // bytes. A close from another thread ends the wait at once, as a failure.
  TIoResult Send(const char* Data, std::size_t Size, int Timeout);

  // Any thread: clears the open mark and, if this call cleared it, shuts the connection down
  // (sending side first) and wakes every wait on the socket in another thread. Returns whether
  // this call closed it, so of two racing callers exactly one gets true. The descriptor itself
  // stays allocated until Open or the destructor, when no thread can use it.
  bool Close();

  // Reader thread, as it ends, after Close: frees the descriptor at once, so that the peer
  // learns of the end even while our bytes wait for room it never makes; with Reset the
  // connection is reset (RST), whatever is still queued. The owner's thread uses the socket
  // again only after it has joined the reader.
  void Release(bool Reset);

 private:
  // Waits for the socket, or for Close's wake; TimeoutMs < 0 without a limit. False when woken.
  bool WaitFor(bool ForWrite, int TimeoutMs, bool& Ready);
  // WaitReadable before the peer's first word, with fresh connections beside the first.
  bool WaitFirstWord(int Timeout);

  // Changed only by whichever thread alone uses the socket, or by the connecting thread under
  // Swap_, which Close takes too: a later attempt's socket may take its place meanwhile.
  TSocketHandle S_ = kNoSocket;
  std::mutex Swap_;
  TSocketWait Wait_;               // made by the first Open, rearmed by each later one
  std::atomic<bool> Open_{false};  // any thread; Close tests and clears it in one step
  std::atomic<int> Attempts_{0};   // written by the connecting thread, read by any
  // The connecting thread, then the reader: where the connection goes and when it was made, for
  // the fresh ones; whether the peer has spoken; what a fresh one said as it won.
  std::uint32_t Address_ = 0;
  std::uint16_t Port_ = 0;
  TClock::time_point ConnectedAt_;
  int FirstWordLimit_ = 0;
  bool Heard_ = false;
  std::string Early_;
};

}  // namespace net
