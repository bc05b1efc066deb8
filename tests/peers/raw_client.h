// A bare TCP client for the emulator's own tests: connects to loopback, sends bytes, reads with
// a bounded wait, and speaks just enough Telnet to answer. The test's thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace peers {

// TooMuch: the peer sent more than the client's limit (what came is left out).
enum class TReadEnd { Data, Closed, Reset, TimedOut, TooMuch };

// The most a client takes in over its connection by default: room for the emulator's flood and
// the rest of its session, which the tests read whole, and no more.
inline constexpr std::size_t kReceiveLimit = 2 * 1024 * 1024;

class TRawClient {
 public:
  // Connects to Address:Port; throws std::runtime_error on failure. Limit bounds Raw(), and so
  // Text() and any Telnet command not yet complete.
  TRawClient(const std::string& Address, int Port, std::size_t Limit = kReceiveLimit);
  ~TRawClient();
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  void Send(std::string_view Bytes);

  // Reads until Text() ends with Wanted (Telnet answered along the way), the peer closes or
  // resets, it sends more than the client's limit, or Limit passes. Returns how it ended.
  TReadEnd ReadUntil(std::string_view Wanted, std::chrono::milliseconds Limit);
  // Reads until the peer closes or resets, sends too much, or Limit passes.
  TReadEnd ReadToEnd(std::chrono::milliseconds Limit);
  // One receive: what it gives (Telnet answered along the way; Data also for commands alone),
  // or how the connection ended, or TimedOut when nothing came within Limit.
  TReadEnd ReadOnce(std::chrono::milliseconds Limit);

  // Data received so far, Telnet commands removed, IAC IAC as one 0xFF; and the raw bytes.
  const std::string& Text() const { return Text_; }
  const std::string& Raw() const { return Raw_; }
  // Takes the data received so far, leaving Text() empty.
  std::string TakeText();

  void Close();

 private:
  void Take(std::string_view Bytes);

  long long Socket_ = -1;
  std::size_t Limit_;
  std::string Text_, Raw_, Pending_;  // Pending_: a Telnet command not yet complete
};

}  // namespace peers
