// The system's part of TProber: non-blocking sockets and the one wait over all of them, with a
// wake that Cancel triggers from another thread. probe_posix.cpp (poll), probe_winsock.cpp
// (select). The prober's thread only, but for Wake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace net {

using TProbeHandle = std::intptr_t;

enum class TStartOutcome { Started, Failed, NoRoom };

struct TProbeWait {
  TProbeHandle Handle;
  bool ForConnect;     // waits for the connect's end, else for bytes or the peer's close
  bool Ready = false;  // set by Wait
};

// What one receive gave: Bytes > 0 data, 0 the peer's close or a failure, kWouldBlock nothing yet.
inline constexpr std::ptrdiff_t kWouldBlock = -1;

class TProbeSystem {
 public:
  // Throws ENetSocketError when the wake cannot be made.
  TProbeSystem();
  ~TProbeSystem();
  TProbeSystem(const TProbeSystem&) = delete;
  TProbeSystem& operator=(const TProbeSystem&) = delete;

  // Makes room for about Count sockets where the system lets a process raise its own limit,
  // and returns how many the prober may hold at once: what is left beside the descriptors the
  // process holds now and a reserve for the toolkit and the rest of the program.
  std::size_t Reserve(std::size_t Count);
  // Opens a non-blocking socket and starts its connect; NoRoom when the system has no socket
  // left for this process.
  TStartOutcome StartConnect(std::uint32_t Address, std::uint16_t Port, TProbeHandle& Handle);
  // After a connect's wait was ready: 0 when it connected, else the system's error.
  int ConnectError(TProbeHandle Handle);
  std::ptrdiff_t Receive(TProbeHandle Handle, char* Buffer, std::size_t Size);
  // Sends what the socket takes at once: negotiation replies are a few bytes on a fresh
  // connection, so a reply never waits.
  void Send(TProbeHandle Handle, std::string_view Bytes);
  void Close(TProbeHandle Handle);
  // Waits at most TimeoutMs for any of Waits, or for Wake; marks the ready ones. Returns false
  // when woken (or the wait failed), true otherwise.
  bool Wait(std::vector<TProbeWait>& Waits, int TimeoutMs);
  // Any thread: ends a Wait under way, and every later one, at once.
  void Wake();

 private:
  std::intptr_t WakeRead_ = -1;
  std::intptr_t WakeWrite_ = -1;
};

}  // namespace net
