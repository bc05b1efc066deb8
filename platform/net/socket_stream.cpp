// TSocket over the system-socket module: every wait also watches the wake that Close sets, so a
// close from another thread ends a connect, a read or a send waiting for room at once.
#include "platform/net/socket_stream.h"

namespace net {

TSocket::~TSocket() {
  Close();
  if (S_ != kNoSocket) CloseSocket(S_);
}

int TSocket::Open() {
  if (S_ != kNoSocket) CloseSocket(S_);
  S_ = kNoSocket;
  if (Wait_.IsOpen()) {
    Wait_.Rearm();
  } else if (const int err = Wait_.Open()) {
    return err;
  }
  if (const int err = OpenStream(S_)) return err;
  Open_.store(true);
  return 0;
}

bool TSocket::WaitFor(bool ForWrite, int TimeoutMs, bool& Ready) {
  TWaitItem item{S_, ForWrite};
  const bool waited = Wait_.Wait(&item, 1, TimeoutMs);
  Ready = item.Ready;
  return waited;
}

TConnectResult TSocket::Connect(std::uint32_t Address, std::uint16_t Port, int TimeLimit) {
  if (const int err = StartConnect(S_, Address, Port)) return {TConnectOutcome::Failed, err};
  bool ready = false;
  if (!WaitFor(true, TimeLimit > 0 ? TimeLimit : -1, ready)) return {TConnectOutcome::Failed, ShutDownCode()};
  if (!ready) return {TConnectOutcome::TimedOut, 0};
  if (const int err = PendingError(S_)) return {TConnectOutcome::Failed, err};
  // Each line and each reply is one write that should leave at once.
  SetNoDelay(S_);
  SetSendBuffer(S_, kSendBufferBytes);
  return {TConnectOutcome::Connected, 0};
}

bool TSocket::WaitReadable(int Timeout) {
  if (!Open_.load()) return false;
  bool ready = false;
  return WaitFor(false, Timeout > 0 ? Timeout : -1, ready) && ready;
}

TIoResult TSocket::Receive(char* Buffer, std::size_t Size) {
  for (;;) {
    const TIoResult r = net::Receive(S_, Buffer, Size);
    if (r.Bytes >= 0 || !WouldBlock(r.Code)) return r;
    // Reported readable and nothing there after all: wait again, as a blocking receive would.
    if (!WaitReadable(0)) return {-1, ShutDownCode()};
  }
}

TIoResult TSocket::Send(const char* Data, std::size_t Size, int Timeout) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(Timeout);
  for (;;) {
    const TIoResult r = net::Send(S_, Data, Size);
    if (r.Bytes >= 0 || !WouldBlock(r.Code)) return r;
    // The send buffer is full: wait for room. Both the close and the limit are looked at after
    // every wait, since a socket may be reported writable and still take nothing.
    if (!Open_.load()) return {-1, ShutDownCode()};
    if (Timeout > 0 && MsLeft(deadline) == 0) return {-1, TimedOutCode(), true};
    bool ready = false;
    if (!WaitFor(true, Timeout > 0 ? MsLeft(deadline) : -1, ready)) return {-1, ShutDownCode()};
  }
}

bool TSocket::Close() {
  if (!Open_.exchange(false)) return false;
  Shutdown(S_, TShutdown::Send);
  Shutdown(S_, TShutdown::Both);
  // Last: a woken reader may release the descriptor at once, and the wake outlives it.
  Wait_.Wake();
  return true;
}

void TSocket::Release(bool Reset) {
  if (S_ == kNoSocket) return;
  if (Reset) {
    ResetSocket(S_);
  } else {
    CloseSocket(S_);
  }
  S_ = kNoSocket;
}

}  // namespace net
