// TProber: which connects are under way, their deadlines, and what each socket's
// readiness means. Runs on the thread that calls Run; the system's calls are the module's
// (socket.h).
#include "platform/net/prober.h"

#include <algorithm>
#include <chrono>

#include "platform/net/net_errors.h"
#include "platform/net/socket.h"

namespace net {
namespace {

// One receive's buffer: a prompt and its negotiation fit many times over.
constexpr std::size_t kReceiveBytes = 4096;

// One address's course: when its first connect began, which fresh connects it has had, and
// whether it is settled (it spoke), after which it starts no more connects and keeps only the
// socket that spoke. Each connect counts on its own: a refusal or reset closes that socket alone,
// so a host that serves one client at a time and refuses the fresh connect beside the one it
// serves keeps that one, and a host that resets its first connect still gets its fresh ones. An
// accept alone does not settle it either: a host whose last ACK of the handshake was lost has
// not accepted at its end, and a fresh connect reaches it at once.
struct TTarget {
  TClock::time_point Start;
  std::size_t Retries = 0;
  bool Settled = false;
  std::size_t Open = 0;  // its sockets now open
  TSocketHandle Speaker = kNoSocket;
  // Set by its first accepted connect: later ones read no longer, so a host that accepts and
  // stays silent is let go as soon as if it had been dialled once.
  bool Accepted = false;
  TClock::time_point ReadUntil;
  std::chrono::milliseconds Read{0};
};

struct TSlot {
  std::size_t Index;
  TSocketHandle Handle;
  bool Connected;
  TClock::time_point Began;     // this connect's start
  TClock::time_point Deadline;  // of the connect, then of the reading
};

enum class TStartOutcome { Started, Failed, NoRoom };

// A non-blocking socket with its connect under way; NoRoom when the system has no socket or
// local port left for this process.
TStartOutcome StartProbe(std::uint32_t Address, std::uint16_t Port, TSocketHandle& Handle) {
  TSocketHandle s = kNoSocket;
  int err = OpenStream(s);
  if (err == 0 && (err = StartConnect(s, Address, Port)) != 0) CloseSocket(s);
  if (err != 0) return OutOfSockets(err) ? TStartOutcome::NoRoom : TStartOutcome::Failed;
  Handle = s;
  return TStartOutcome::Started;
}

}  // namespace

TProber::TProber() : Wait_(std::make_unique<TSocketWait>()) {
  if (const int err = Wait_->Open()) throw ENetSocketError(err, ErrorText(err));
}
TProber::~TProber() = default;

void TProber::Cancel() {
  Cancelled_.store(true);
  Wait_->Wake();
}

bool TProber::Run(const std::vector<std::uint32_t>& Addresses, std::uint16_t Port, TProbeLimits Limits,
                  const TProbeReceived& OnReceived, const std::function<void()>& OnInTurns) {
  using std::chrono::milliseconds;
  const std::size_t retries = Limits.RetryMs.size();
  std::size_t room = std::max<std::size_t>(SocketRoom(Addresses.size() * (1 + retries)), 1);
  // Each address begun is promised its fresh connects while they all fit at once. Where they do
  // not, the promise shrinks first: every address's first connect at once is worth more than
  // fresh ones, which then go out only where room is free when they are due. Below one socket
  // an address, the search goes in turns.
  std::size_t promisedRetries = retries;
  while (promisedRetries > 0 && Addresses.size() * (1 + promisedRetries) > room) --promisedRetries;
  const std::size_t chances = 1 + promisedRetries;
  if (Addresses.size() > room && OnInTurns) OnInTurns();
  std::vector<TTarget> targets(Addresses.size());
  std::vector<TSlot> slots;
  std::vector<TWaitItem> waits;
  std::size_t next = 0;
  // Sockets open and promised: an address not settled may still want its promised fresh
  // connects, so it is begun only when they fit too, and a promised one never waits for room.
  auto held = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < next; ++i)
      n += targets[i].Open +
           (targets[i].Settled || targets[i].Retries >= promisedRetries ? 0 : promisedRetries - targets[i].Retries);
    return n;
  };
  auto start = [&](std::size_t Index, TClock::time_point Now) {
    TSocketHandle handle = kNoSocket;
    const TStartOutcome started = StartProbe(Addresses[Index], Port, handle);
    if (started == TStartOutcome::Started) {
      slots.push_back({Index, handle, false, Now,
                       targets[Index].Start + milliseconds(Limits.ConnectMs + Limits.LateMs)});
      ++targets[Index].Open;
    }
    return started;
  };
  auto drop = [&](const TSlot& s) {
    CloseSocket(s.Handle);
    --targets[s.Index].Open;
  };
  auto closeAll = [&] {
    for (const TSlot& s : slots) drop(s);
  };
  while (!Cancelled()) {
    TClock::time_point now = TClock::now();
    // Fresh connects for the addresses that are due one.
    std::size_t promised = held();
    for (std::size_t i = 0; i < next; ++i) {
      TTarget& t = targets[i];
      if (t.Settled || t.Retries == retries || now < t.Start + milliseconds(Limits.RetryMs[t.Retries])) continue;
      const bool owed = t.Retries < promisedRetries;
      ++t.Retries;
      if (now >= t.Start + milliseconds(Limits.ConnectMs) || (!owed && promised >= room)) continue;
      if (start(i, now) == TStartOutcome::Started && !owed) ++promised;
    }
    // Every address not yet begun, as far as the room goes; with none open at all there is
    // nothing to wait for, and the address is given up.
    // A cancel is looked at before each one: opening hundreds may take a while (seconds under
    // Wine, where each is a call to its server).
    promised = held();
    while (next < Addresses.size() && !Cancelled() && (slots.empty() || promised + chances <= room)) {
      targets[next].Start = TClock::now();
      const TStartOutcome started = start(next, targets[next].Start);
      if (started == TStartOutcome::NoRoom && !slots.empty()) {
        // The system has less than it said: what is open now is the room from here on.
        room = std::max<std::size_t>(promised, 1);
        break;
      }
      if (started != TStartOutcome::Started) targets[next].Settled = true;
      ++next;
      promised += chances;
    }
    if (Cancelled()) break;
    // An address whose every connect so far was refused still has its fresh connects to come.
    now = TClock::now();
    bool retryDue = false;
    TClock::time_point first = now + milliseconds(Limits.ConnectMs + Limits.LateMs);
    for (std::size_t i = 0; i < next; ++i) {
      const TTarget& t = targets[i];
      if (t.Settled || t.Retries == retries) continue;
      const TClock::time_point due = t.Start + milliseconds(Limits.RetryMs[t.Retries]);
      if (due >= t.Start + milliseconds(Limits.ConnectMs)) continue;
      retryDue = true;
      first = std::min(first, due);
    }
    if (slots.empty() && !retryDue) {
      if (next == Addresses.size()) return true;
      continue;
    }

    waits.clear();
    for (const TSlot& s : slots) {
      first = std::min(first, s.Deadline);
      waits.push_back({s.Handle, !s.Connected});
    }
    if (!Wait_->Wait(waits.data(), waits.size(), MsLeft(first, now))) break;

    now = TClock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      TSlot& s = slots[i];
      TTarget& t = targets[s.Index];
      bool keep = now < s.Deadline;
      if (t.Settled && s.Handle != t.Speaker) {
        keep = false;  // another connect of the address spoke first
      } else if (waits[i].Ready && !s.Connected) {
        // A refused or failed connect ends itself alone.
        keep = PendingError(s.Handle) == 0;
        if (keep && !t.Accepted) {
          t.Accepted = true;
          const auto rtt = std::chrono::duration_cast<milliseconds>(now - s.Began).count();
          t.Read = milliseconds(std::clamp<long long>(rtt * Limits.ReadRtts, Limits.ReadFloorMs,
                                                      std::max(Limits.ReadFloorMs, Limits.ReadCeilingMs)));
          t.ReadUntil = now + t.Read;
        }
        s.Connected = true;
        s.Deadline = t.ReadUntil;
      } else if (waits[i].Ready) {
        char buffer[kReceiveBytes];
        const TIoResult got = Receive(s.Handle, buffer, sizeof buffer);
        if (got.Bytes == 0 || (got.Bytes < 0 && !WouldBlock(got.Code))) {
          keep = false;  // closed, or failed
        } else if (got.Bytes > 0) {
          // The first socket to speak is the address's. It gets its whole wait again from its
          // first bytes: after a lost last ACK of the handshake a host stays silent until it
          // resends its SYN-ACK (1 s), and on a lossy link its negotiation may need all of it.
          if (!t.Settled) {
            t.Settled = true;
            t.Speaker = s.Handle;
            s.Deadline = std::max(s.Deadline, now + t.Read);
            keep = now < s.Deadline;
          }
          std::string reply;
          keep = OnReceived(s.Index, std::string_view(buffer, std::size_t(got.Bytes)), reply) && keep;
          // Negotiation replies are a few bytes on a fresh connection: what the socket takes at
          // once, never waiting.
          if (!reply.empty()) (void)Send(s.Handle, reply.data(), reply.size());
        }
      }
      if (keep) slots[kept++] = s;
      else drop(s);
    }
    slots.resize(kept);
    // The other sockets of an address settled in this round, earlier in the list.
    kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const TTarget& t = targets[slots[i].Index];
      if (t.Settled && slots[i].Handle != t.Speaker) drop(slots[i]);
      else slots[kept++] = slots[i];
    }
    slots.resize(kept);
  }
  closeAll();
  return false;
}

}  // namespace net
