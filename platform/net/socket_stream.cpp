// TSocketStream over the system-socket module: every wait also watches the wake that Close sets, so a
// close from another thread ends a connect, a read or a send waiting for room at once.
#include "platform/net/socket_stream.h"

#include <utility>
#include <vector>

#include "base/clock.h"
#include "platform/net/net_errors.h"

namespace net {

TSocketStream::~TSocketStream() {
  Close();
  if (S_ != kNoSocket) CloseSocket(S_);
}

int TSocketStream::Open() {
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

bool TSocketStream::WaitFor(bool ForWrite, int TimeoutMs, bool& Ready) {
  TWaitItem item{S_, ForWrite};
  const bool waited = Wait_.Wait(&item, 1, TimeoutMs);
  Ready = item.Ready;
  return waited;
}

TConnectResult TSocketStream::Connect(std::uint32_t Address, std::uint16_t Port, int TimeLimit) {
  const TClock::time_point start = TClock::now();
  const TClock::time_point deadline = start + std::chrono::milliseconds(TimeLimit);
  // The attempts still under way, S_'s first while it is; the failures met so far.
  std::vector<TSocketHandle> pending;
  std::vector<TWaitItem> items;
  int refusal = 0, otherFailure = 0;
  const auto failed = [&](int Code) {
    int& first = NetErrorKind(Code) == TConnectFailureKind::Refused ? refusal : otherFailure;
    if (first == 0) first = Code;
  };
  const auto closeAttempts = [&](TSocketHandle Keep) {
    for (TSocketHandle s : pending)
      if (s != S_ && s != Keep) CloseSocket(s);
    pending.clear();
  };
  if (const int err = StartConnect(S_, Address, Port)) {
    failed(err);
  } else {
    pending.push_back(S_);
  }
  std::size_t retries = 0;
  for (;;) {
    if (pending.empty()) return {TConnectOutcome::Failed, otherFailure != 0 ? otherFailure : refusal};
    const TClock::time_point now = TClock::now();
    if (TimeLimit > 0 && now >= deadline) {
      closeAttempts(kNoSocket);
      return {TConnectOutcome::TimedOut, 0};
    }
    // Until the next fresh attempt, or the limit if that comes first.
    const bool retryDue = retries < kConnectRetryMs.size();
    TClock::time_point until = retryDue ? start + std::chrono::milliseconds(kConnectRetryMs[retries]) : deadline;
    if (TimeLimit > 0 && deadline < until) until = deadline;
    const int timeout = retryDue || TimeLimit > 0 ? MsLeft(until, now) : -1;
    items.clear();
    for (TSocketHandle s : pending) items.push_back({s, true});
    if (!Wait_.Wait(items.data(), items.size(), timeout)) {
      closeAttempts(kNoSocket);
      return {TConnectOutcome::Failed, ShutDownCode()};
    }
    TSocketHandle winner = kNoSocket;
    std::vector<TSocketHandle> still;
    for (const TWaitItem& item : items) {
      if (!item.Ready) {
        still.push_back(item.Handle);
        continue;
      }
      const int err = PendingError(item.Handle);
      if (err == 0 && winner == kNoSocket) {
        winner = item.Handle;
        still.push_back(item.Handle);  // closed below only if it is not kept
        continue;
      }
      if (err != 0) failed(err);
      if (item.Handle != S_) CloseSocket(item.Handle);
    }
    pending.swap(still);
    if (winner != kNoSocket) {
      closeAttempts(winner);
      if (winner != S_) {
        TSocketHandle old;
        {
          std::lock_guard lock(Swap_);
          // Closed meanwhile: the close saw the old socket, and the connect is over.
          if (!Open_.load()) {
            CloseSocket(winner);
            return {TConnectOutcome::Failed, ShutDownCode()};
          }
          old = std::exchange(S_, winner);
        }
        CloseSocket(old);
      }
      // Each line and each reply is one write that should leave at once.
      SetNoDelay(S_);
      SetSendBuffer(S_, kSendBufferBytes);
      return {TConnectOutcome::Connected, 0};
    }
    const TClock::time_point after = TClock::now();
    if (retryDue && after >= start + std::chrono::milliseconds(kConnectRetryMs[retries])) {
      ++retries;
      // Only while an earlier one is still under way (one that failed had its answer), and not
      // at the limit itself.
      if (!pending.empty() && (TimeLimit <= 0 || after < deadline)) {
        TSocketHandle fresh = kNoSocket;
        if (int err = OpenStream(fresh)) {
          failed(err);
        } else if ((err = StartConnect(fresh, Address, Port)) != 0) {
          failed(err);
          CloseSocket(fresh);
        } else {
          pending.push_back(fresh);
        }
      }
    }
  }
}

bool TSocketStream::WaitReadable(int Timeout) {
  if (!Open_.load()) return false;
  bool ready = false;
  return WaitFor(false, Timeout > 0 ? Timeout : -1, ready) && ready;
}

TIoResult TSocketStream::Receive(char* Buffer, std::size_t Size) {
  for (;;) {
    const TIoResult r = net::Receive(S_, Buffer, Size);
    if (r.Bytes >= 0 || !WouldBlock(r.Code)) return r;
    // Reported readable and nothing there after all: wait again, as a blocking receive would.
    if (!WaitReadable(0)) return {-1, ShutDownCode()};
  }
}

TIoResult TSocketStream::Send(const char* Data, std::size_t Size, int Timeout) {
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

bool TSocketStream::Close() {
  if (!Open_.exchange(false)) return false;
  {
    std::lock_guard lock(Swap_);
    Shutdown(S_, TShutdown::Send);
    Shutdown(S_, TShutdown::Both);
  }
  // Last: a woken reader may release the descriptor at once, and the wake outlives it.
  Wait_.Wake();
  return true;
}

void TSocketStream::Release(bool Reset) {
  if (S_ == kNoSocket) return;
  if (Reset) {
    ResetSocket(S_);
  } else {
    CloseSocket(S_);
  }
  S_ = kNoSocket;
}

}  // namespace net
