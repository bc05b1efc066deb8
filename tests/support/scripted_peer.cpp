// The scripted loopback peer's socket work, on its own thread, over the shared socket calls.
#include "tests/support/scripted_peer.h"

#include <algorithm>
#include <stdexcept>

#include "tools/socket/loopback_socket.h"

namespace {

using sock::TSocketHandle;

// Bounds each awaiting step, and the reading after the script, separately; a step that runs out of
// time lets the script go on.
constexpr auto kStepLimit = std::chrono::seconds(10);

TSocketHandle AsSock(long long Fd) { return static_cast<TSocketHandle>(Fd); }

}  // namespace

TScriptedPeer::TScriptedPeer(const std::string& address, int port, std::vector<TStep> script)
    : TScriptedPeer(address, port, 0, std::move(script)) {}

TScriptedPeer::TScriptedPeer(const std::string& address, int port, std::vector<TStep> script, TSilentAfter)
    : TScriptedPeer(address, port, 0, std::move(script), true) {}

TScriptedPeer::TScriptedPeer(const std::string& address, int port, int silent, std::vector<TStep> script)
    : TScriptedPeer(address, port, silent, std::move(script), false) {}

// The other constructors all end up here. Listening happens on the caller's thread, so a client
// may connect as soon as the constructor returns, and a failure throws before there is a thread to
// join.
TScriptedPeer::TScriptedPeer(const std::string& address, int port, int silent, std::vector<TStep> script,
                             bool silentAfter)
    : Script_(std::move(script)), Silent_(silent), SilentAfter_(silentAfter) {
  sock::StartSockets();
  const TSocketHandle s = sock::Listen(sock::LoopbackAddress(address, port), 4, true);
  if (s == sock::kNoSocket)
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  Listener_ = static_cast<long long>(s);
  // Started last, because Serve uses Listener_ and the script at once.
  Thread_ = std::thread([this] { Serve(); });
}

TScriptedPeer::~TScriptedPeer() {
  {
    std::lock_guard lock(Mutex_);
    Stopping_ = true;
  }
  // Serve is joined first: it alone adds to Holders_, so the list is final once it has ended. The
  // sockets are closed last, when no thread can still be using them.
  if (Thread_.joinable()) Thread_.join();
  for (std::thread& holder : Holders_) holder.join();
  if (Conn_ >= 0) sock::Close(AsSock(Conn_));
  if (Listener_ >= 0) sock::Close(AsSock(Listener_));
}

// Runs only on Serve's thread. False means either that nothing came within the limit or that the
// connection ended; ClientClosed_ tells the two apart.
bool TScriptedPeer::ReadMore(std::chrono::milliseconds limit) {
  if (!sock::WaitReadable(AsSock(Conn_), static_cast<int>(limit.count()))) return false;
  char buffer[4096];
  const long long n = sock::Receive(AsSock(Conn_), buffer, sizeof buffer);
  std::lock_guard lock(Mutex_);
  if (n <= 0) {
    ClientClosed_ = true;
  } else {
    Received_.append(buffer, static_cast<std::size_t>(n));
  }
  // Notified for data as well as for the end; the waiting calls check their own flag again under
  // the lock.
  Changed_.notify_all();
  return n > 0;
}

// Counts a connection just accepted, with the held ones still open beside it. The client sends
// nothing on a held one, so one that reads as readable is closing: its end came before this
// connection's start, though its holder has not seen it yet.
void TScriptedPeer::Opened(long long Fd) {
  std::lock_guard lock(Mutex_);
  ++Accepted_;
  // Starts at 1 for the new connection. With one held connection still quiet, the count is 2; if
  // that one already reads as readable, it stays 1.
  int open = 1;
  for (long long held : Held_)
    if (!sock::WaitReadable(AsSock(held), 0)) ++open;
  MostOpen_ = std::max(MostOpen_, open);
  // A connection passed as -1 is counted but not listed, since Held_ is for silent ones.
  if (Fd >= 0) Held_.push_back(Fd);
  Changed_.notify_all();
}

// Holds a silent connection until the client closes it or the test ends, on a thread of its own.
void TScriptedPeer::HoldSilent(long long Fd) {
  const TSocketHandle s = AsSock(Fd);
  for (;;) {
    {
      std::lock_guard lock(Mutex_);
      if (Stopping_) break;
    }
    // The short wait lets the loop look at Stopping_ about every 20 ms while the client is quiet.
    if (!sock::WaitReadable(s, 20)) continue;
    char buffer[4096];
    const long long n = sock::Receive(s, buffer, sizeof buffer);
    if (n <= 0) break;
    std::lock_guard lock(Mutex_);
    ReceivedWhileSilent_.append(buffer, static_cast<std::size_t>(n));
  }
  std::lock_guard lock(Mutex_);
  // Taken off the list and closed under one lock, so Opened never polls a handle that is already
  // closed and perhaps reused.
  Held_.erase(std::find(Held_.begin(), Held_.end(), Fd));
  sock::Close(s);
}

void TScriptedPeer::Serve() {
  // Wait for the client, but give up when the test ends without one.
  TSocketHandle s;
  // With Silent_ at 2, connections 0 and 1 go to holders and the third leaves the loop to play the
  // script; with 0 the first one does.
  for (int held = 0;; ++held) {
    while ((s = sock::Accept(AsSock(Listener_), 20)) == sock::kNoSocket) {
      std::lock_guard lock(Mutex_);
      if (Stopping_) { Done_ = true; Changed_.notify_all(); return; }
    }
    if (held == Silent_) {
      Opened(-1);
      break;
    }
    // Called before the holder starts, so the handle is in Held_ by the time HoldSilent looks for
    // it to erase it.
    Opened(static_cast<long long>(s));
    const long long fd = static_cast<long long>(s);
    Holders_.emplace_back([this, fd] { HoldSilent(fd); });
  }
  Conn_ = static_cast<long long>(s);
  // One client: a client that connects again is refused at once, not left in the backlog;
  // unless it is to be held silent.
  if (!SilentAfter_) {
    sock::Close(AsSock(Listener_));
    Listener_ = -1;
  }
  bool closed = false;
  // ClientClosed_ is read without the lock in these steps because only ReadMore, on this same
  // thread, writes it.
  for (const TStep& step : Script_) {
    if (step.Kind == TStep::Write) {
      sock::Send(s, step.Bytes);
    } else if (step.Kind == TStep::AwaitLine) {
      // Counts from the lines read so far: with two already recorded, this waits for a third. A
      // line that an earlier step read does not satisfy it, which is what AwaitLines is for.
      std::size_t lines = Lines().size();
      const auto end = std::chrono::steady_clock::now() + kStepLimit;
      while (Lines().size() == lines && !ClientClosed_ && std::chrono::steady_clock::now() < end)
        ReadMore(std::chrono::milliseconds(50));
    } else if (step.Kind == TStep::AwaitLines) {
      const auto end = std::chrono::steady_clock::now() + kStepLimit;
      while (Lines().size() < step.Count && !ClientClosed_ && std::chrono::steady_clock::now() < end)
        ReadMore(std::chrono::milliseconds(50));
    } else if (step.Kind == TStep::AwaitBytes) {
      // The search starts at the end of what was read before this step, so an earlier copy of the
      // same bytes does not match.
      const std::size_t from = Received().size();
      const auto end = std::chrono::steady_clock::now() + kStepLimit;
      while (Received().find(step.Bytes, from) == std::string::npos && !ClientClosed_ &&
             std::chrono::steady_clock::now() < end)
        ReadMore(std::chrono::milliseconds(50));
    } else if (step.Kind == TStep::Pause) {
      // Reads during the pause, so the client's bytes are recorded and its close ends the pause
      // early.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.Count);
      while (!ClientClosed_ && std::chrono::steady_clock::now() < end) ReadMore(std::chrono::milliseconds(20));
    } else if (step.Kind == TStep::Close) {
      // Orderly: the reading below goes on until the client has closed too.
      sock::ShutdownSend(s);
      break;
    } else {
      // Only Reset is left here. The call also closes the handle, so Conn_ is cleared to keep the
      // destructor from closing it again, and closed skips the reading below.
      sock::ResetAndClose(s);
      Conn_ = -1;
      closed = true;
      break;
    }
  }
  // After a Close step or the last step, goes on recording until the client closes, the test stops
  // or the limit passes.
  if (!closed) {
    const auto end = std::chrono::steady_clock::now() + kStepLimit;
    while (!ClientClosed_ && std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(Mutex_);
        if (Stopping_) break;
      }
      ReadMore(std::chrono::milliseconds(50));
    }
  }
  {
    std::lock_guard lock(Mutex_);
    // Set before the loop below, so WaitEnd reports on the scripted connection and does not wait
    // for silent ones that follow.
    Done_ = true;
    Changed_.notify_all();
  }
  // Runs only with SilentAfter_, for which the listener was left open above; it goes on until the
  // destructor sets Stopping_.
  while (SilentAfter_) {
    TSocketHandle next = sock::Accept(AsSock(Listener_), 20);
    if (next != sock::kNoSocket) {
      Opened(static_cast<long long>(next));
      const long long fd = static_cast<long long>(next);
      Holders_.emplace_back([this, fd] { HoldSilent(fd); });
    }
    std::lock_guard lock(Mutex_);
    if (Stopping_) break;
  }
}

std::string TScriptedPeer::Received() {
  std::unique_lock lock(Mutex_);
  // Returns a copy made under the lock, so the caller can use it while the peer's thread appends
  // more.
  return Received_;
}

std::vector<std::string> TScriptedPeer::Lines() {
  // Works on one snapshot. From "a\r\nb\r\nc" it gives "a" and "b"; the "c" is left out until its
  // CR LF has come.
  const std::string bytes = Received();
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = bytes.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(bytes.substr(from, end - from));
  return lines;
}

bool TScriptedPeer::WaitClientClosed(std::chrono::milliseconds limit) {
  std::unique_lock lock(Mutex_);
  // Returns at once if the flag is already set, so a close that came before this call is not
  // missed.
  return Changed_.wait_for(lock, limit, [this] { return ClientClosed_; });
}

bool TScriptedPeer::WaitEnd(std::chrono::milliseconds limit) {
  std::unique_lock lock(Mutex_);
  return Changed_.wait_for(lock, limit, [this] { return Done_; });
}

int TScriptedPeer::Accepted() {
  std::lock_guard lock(Mutex_);
  return Accepted_;
}

int TScriptedPeer::MostOpenAtOnce() {
  std::lock_guard lock(Mutex_);
  return MostOpen_;
}

std::string TScriptedPeer::ReceivedWhileSilent() {
  std::lock_guard lock(Mutex_);
  return ReceivedWhileSilent_;
}
