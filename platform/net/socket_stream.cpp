// TSocketStream over the system-socket module: every wait also watches the wake that Close sets, so a
// close from another thread ends a connect, a read or a send waiting for room at once.
#include "platform/net/socket_stream.h"

#include <algorithm>
#include <cstring>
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
  Heard_ = false;
  Early_.clear();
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
  Attempts_.store(0);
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
    ++Attempts_;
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
      Address_ = Address;
      Port_ = Port;
      ConnectedAt_ = TClock::now();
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
          ++Attempts_;
        }
      }
    }
  }
}

bool TSocketStream::WaitReadable(int Timeout) {
  if (!Open_.load()) return false;
  if (!Early_.empty()) return true;
  if (!Heard_ && FirstWordLimit_ > 0) return WaitFirstWord(Timeout);
  bool ready = false;
  return WaitFor(false, Timeout > 0 ? Timeout : -1, ready) && ready;
}

bool TSocketStream::WaitFirstWord(int Timeout) {
  const TClock::time_point start = TClock::now();
  const TClock::time_point deadline = start + std::chrono::milliseconds(Timeout);
  const std::chrono::milliseconds limit(FirstWordLimit_);
  // The fresh connection: its socket, when its attempt began, how many of the connect's early
  // fresh SYNs it has had, whether its connect is done. Closed on every way out but the one
  // where it takes the first one's place.
  struct TFresh {
    TSocketHandle S = kNoSocket;
    TClock::time_point Began;
    std::size_t Retries = 0;
    bool Up = false;
    ~TFresh() { Drop(); }
    void Drop() {
      if (S != kNoSocket) CloseSocket(S);
      S = kNoSocket;
      Up = false;
    }
  } fresh;
  // A new attempt in the fresh one's place; one that cannot start leaves the place empty until
  // the next limit.
  const auto dial = [&](TClock::time_point Now, std::size_t Retries) {
    fresh.Drop();
    if (OpenStream(fresh.S) != 0) {
      fresh.S = kNoSocket;
      return;
    }
    if (StartConnect(fresh.S, Address_, Port_) != 0) {
      fresh.Drop();
      return;
    }
    fresh.Began = Now;
    fresh.Retries = Retries;
  };
  // The limits are counted from the connect, and none is dialled at or past the wait's limit
  // counted so: one connection per first-word limit within it, however late the wait began.
  const auto afterLast = [&](TClock::time_point At) {
    return Timeout > 0 && At >= ConnectedAt_ + std::chrono::milliseconds(Timeout) ? TClock::time_point::max() : At;
  };
  TClock::time_point nextDial = afterLast(ConnectedAt_ + limit);
  for (;;) {
    const TClock::time_point now = TClock::now();
    if (Timeout > 0 && now >= deadline) return false;
    if (now >= nextDial) {
      dial(now, 0);
      while (nextDial <= now) nextDial += limit;
      nextDial = afterLast(nextDial);
    } else if (fresh.S != kNoSocket && !fresh.Up && fresh.Retries < kConnectRetryMs.size() &&
               now >= fresh.Began + std::chrono::milliseconds(kConnectRetryMs[fresh.Retries])) {
      // Nothing has answered its SYN yet: a fresh SYN early, as every connect makes, in its place
      // so that no more than two are open.
      dial(fresh.Began, fresh.Retries + 1);
    }
    TClock::time_point until = nextDial;
    if (Timeout > 0) until = std::min(until, deadline);
    if (fresh.S != kNoSocket && !fresh.Up && fresh.Retries < kConnectRetryMs.size())
      until = std::min(until, fresh.Began + std::chrono::milliseconds(kConnectRetryMs[fresh.Retries]));
    TWaitItem items[2] = {{S_, false}, {fresh.S, !fresh.Up}};
    if (!Wait_.Wait(items, fresh.S != kNoSocket ? 2 : 1, MsLeft(until, TClock::now()))) return false;
    if (items[0].Ready) {
      Heard_ = true;
      return true;
    }
    if (fresh.S == kNoSocket || !items[1].Ready) continue;
    if (!fresh.Up) {
      if (PendingError(fresh.S) != 0) {
        fresh.Drop();
        continue;
      }
      fresh.Up = true;
      SetNoDelay(fresh.S);
      SetSendBuffer(fresh.S, kSendBufferBytes);
      continue;
    }
    char word[4096];
    const TIoResult r = net::Receive(fresh.S, word, sizeof word);
    if (r.Bytes < 0 && WouldBlock(r.Code)) continue;
    if (r.Bytes <= 0) {
      // Its end or a failure before any word: the first connection may still speak.
      fresh.Drop();
      continue;
    }
    Early_.assign(word, static_cast<std::size_t>(r.Bytes));
    TSocketHandle first;
    {
      std::lock_guard lock(Swap_);
      // Closed meanwhile: the close saw the first socket, and the wait is over.
      if (!Open_.load()) {
        Early_.clear();
        return false;
      }
      first = std::exchange(S_, std::exchange(fresh.S, kNoSocket));
    }
    CloseSocket(first);
    Heard_ = true;
    return true;
  }
}

TIoResult TSocketStream::Receive(char* Buffer, std::size_t Size) {
  if (!Early_.empty()) {
    const std::size_t n = std::min(Size, Early_.size());
    std::memcpy(Buffer, Early_.data(), n);
    Early_.erase(0, n);
    return {static_cast<std::ptrdiff_t>(n), 0};
  }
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
