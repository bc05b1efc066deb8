// The search's engine: connects to many addresses at once on one port, each under the same
// limit, and hands what each one that accepts sends to a handler, which answers and says when it
// is done. Runs on the thread that calls Run (the search's own); Cancel comes from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct TProbeLimits {
  // Fresh connects to an address start only this long after its first one.
  int ConnectMs = 0;
  // When, after an address's first connect, a fresh one starts while none has been answered or
  // none that was accepted has sent a byte yet.
  std::vector<int> RetryMs;
  // An answer to any of an address's connects this long after ConnectMs still counts.
  int LateMs = 0;
  // From an address's first accepted connect to the handler's end: ReadRtts times that
  // connect's round trip, at least ReadFloorMs and at most ReadCeilingMs; the same again from
  // the first bytes, when they come later.
  int ReadFloorMs = 0;
  int ReadRtts = 0;
  int ReadCeilingMs = 0;
};

// Bytes from address Index (its place in Run's list). The handler puts what to send back into
// Reply and returns true to keep listening, false when it is done with the address.
using TProbeReceived = std::function<bool(std::size_t Index, std::string_view Data, std::string& Reply)>;

class TSocketWait;

class TProber {
 public:
  // Throws ENetSocketError when the system gives no socket to wake a wait with.
  TProber();
  ~TProber();
  TProber(const TProber&) = delete;
  TProber& operator=(const TProber&) = delete;

  // Any thread: the Run under way returns at once, and a later one does not start.
  void Cancel();
  bool Cancelled() const { return Cancelled_.load(); }

  // Starts a non-blocking connect to every address on Port and waits for all of them in one
  // wait (poll, or select on Windows); an address that has sent nothing by each of
  // Limits.RetryMs gets a fresh connect beside the first, and the first of its sockets to speak
  // is the one read. An address that refuses or fails, or whose connects are not
  // answered within Limits.ConnectMs + Limits.LateMs, is dropped without a word; one that
  // accepts is read until the handler is done with it, it closes, or its read limit passes, and
  // is then closed. Each connect counts on its own: a refused one closes only itself. It holds no
  // more sockets at once than the system's room leaves beside a reserve for the rest of the
  // process: where that is short, fresh connects go only where room is free, and below one
  // socket an address the addresses left wait their turn (OnInTurns is called once, at the start,
  // on this thread).
  // Returns false when cancelled (or the system's wait failed); every socket it opened is
  // closed either way.
  bool Run(const std::vector<std::uint32_t>& Addresses, std::uint16_t Port, TProbeLimits Limits,
           const TProbeReceived& OnReceived, const std::function<void()>& OnInTurns = {});

 private:
  std::unique_ptr<TSocketWait> Wait_;  // its wake is Cancel's
  std::atomic<bool> Cancelled_{false};
};

}  // namespace net
