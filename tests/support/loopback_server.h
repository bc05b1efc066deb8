// A tiny loopback peer for the connection tests: a listener on 127.x, accepted connections with
// bounded sends and receives, an orderly close or a reset. Whatever thread the test chooses runs
// it; every wait is bounded. POSIX sockets and Winsock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loopback {

using Ms = std::chrono::milliseconds;

// One accepted (or dialled) connection.
class TPeer {
 public:
  explicit TPeer(long long Fd) : Fd_(Fd) {}
  ~TPeer();
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  // Sends every byte (blocking); false on failure.
  bool Send(const std::string& Bytes);
  // Receives until Count bytes have come, the peer closes, or Limit passes; returns what came.
  std::string Receive(std::size_t Count, Ms Limit);
  // Receives until the other side closes or Limit passes; Closed tells which.
  std::string ReceiveUntilClosed(Ms Limit, bool& Closed);
  // Whether bytes from the other side wait unread, after waiting at most Limit for them.
  bool Pending(Ms Limit);
  void Close();  // orderly close: FIN
  // Abortive close: RST. Bytes left unread make the kernel send one whatever the layer above
  // does with SO_LINGER, so callers leave some unread.
  void Reset();

 private:
  long long Fd_;
};

class TListener {
 public:
  // Listens on Address (127.x only) and Port (0: an ephemeral one); Backlog as given.
  explicit TListener(const std::string& Address = "127.0.0.1", int Backlog = 8, int Port = 0);
  ~TListener();
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  int Port() const { return Port_; }
  // Waits at most Limit for a connection; null when none came.
  std::unique_ptr<TPeer> Accept(Ms Limit);
  // Dials this listener without ever accepting, until a dial no longer completes: the accept
  // queue is then full and the kernel drops further SYNs. Returns whether it got there.
  bool FillBacklog();
  void Close();

 private:
  long long Fd_ = -1;
  int Port_ = 0;
  std::vector<long long> Filler_;
};

// A port on Address where nothing listens (bound once, then released).
int UnusedPort(const std::string& Address = "127.0.0.1");

}  // namespace loopback
