// TProber's portable part: which connects are under way, their deadlines, and what each socket's
// readiness means. Runs on the thread that calls Run; the system's part is in probe_system.h.
#include "platform/net/prober.h"

#include <algorithm>
#include <chrono>

#include "platform/net/probe_system.h"

namespace net {
namespace {

using TClock = std::chrono::steady_clock;

// One receive's buffer: a prompt and its negotiation fit many times over.
constexpr std::size_t kReceiveBytes = 4096;

// One address's course: when its first connect began, which retries it has had, and whether it
// is settled (accepted or refused), after which it starts no more connects.
struct TTarget {
  TClock::time_point Start;
  std::size_t Retries = 0;
  bool Settled = false;
  std::size_t Open = 0;  // its sockets now open
};

struct TSlot {
  std::size_t Index;
  TProbeHandle Handle;
  bool Connected;
  TClock::time_point Began;     // this connect's start
  TClock::time_point Deadline;  // of the connect, then of the reading
  std::chrono::milliseconds Read{0};  // the reading's wait, once connected
  bool Spoken = false;          // bytes have come since the connect
};

int MsUntil(TClock::time_point Deadline, TClock::time_point Now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TProber::TProber() : System_(std::make_unique<TProbeSystem>()) {}
TProber::~TProber() = default;

void TProber::Cancel() {
  Cancelled_.store(true);
  System_->Wake();
}

bool TProber::Run(const std::vector<std::uint32_t>& Addresses, std::uint16_t Port, TProbeLimits Limits,
                  const TProbeReceived& OnReceived) {
  using std::chrono::milliseconds;
  const std::size_t chances = 1 + Limits.RetryMs.size();
  std::size_t room = std::max<std::size_t>(System_->Reserve(Addresses.size() * chances), 1);
  std::vector<TTarget> targets(Addresses.size());
  std::vector<TSlot> slots;
  std::vector<TProbeWait> waits;
  std::size_t next = 0;
  // Sockets open and promised: an address not settled may still want its retries, so it is
  // begun only when they fit too, and a retry never waits for room.
  auto held = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < next; ++i)
      n += targets[i].Open + (targets[i].Settled ? 0 : Limits.RetryMs.size() - targets[i].Retries);
    return n;
  };
  auto start = [&](std::size_t Index, TClock::time_point Now) {
    TProbeHandle handle = -1;
    const TStartOutcome started = System_->StartConnect(Addresses[Index], Port, handle);
    if (started == TStartOutcome::Started) {
      slots.push_back({Index, handle, false, Now,
                       targets[Index].Start + milliseconds(Limits.ConnectMs + Limits.LateMs)});
      ++targets[Index].Open;
    }
    return started;
  };
  auto close = [&](const TSlot& s) {
    System_->Close(s.Handle);
    --targets[s.Index].Open;
  };
  auto closeAll = [&] {
    for (const TSlot& s : slots) close(s);
  };
  while (!Cancelled()) {
    TClock::time_point now = TClock::now();
    // Fresh connects for the addresses that are due one.
    for (std::size_t i = 0; i < next; ++i) {
      TTarget& t = targets[i];
      if (t.Settled || t.Retries == Limits.RetryMs.size() || now < t.Start + milliseconds(Limits.RetryMs[t.Retries]))
        continue;
      ++t.Retries;
      if (now < t.Start + milliseconds(Limits.ConnectMs)) (void)start(i, now);
    }
    // Every address not yet begun, as far as the room goes; with none open at all there is
    // nothing to wait for, and the address is given up.
    // A cancel is looked at before each one: opening hundreds may take a while (seconds under
    // Wine, where each is a call to its server).
    std::size_t promised = held();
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
    if (slots.empty() && next == Addresses.size()) return true;
    if (slots.empty()) continue;

    now = TClock::now();
    TClock::time_point first = slots.front().Deadline;
    waits.clear();
    for (const TSlot& s : slots) {
      first = std::min(first, s.Deadline);
      waits.push_back({s.Handle, !s.Connected});
    }
    for (std::size_t i = 0; i < next; ++i) {
      const TTarget& t = targets[i];
      if (!t.Settled && t.Retries < Limits.RetryMs.size())
        first = std::min(first, t.Start + milliseconds(Limits.RetryMs[t.Retries]));
    }
    if (!System_->Wait(waits, MsUntil(first, now))) break;

    now = TClock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      TSlot& s = slots[i];
      TTarget& t = targets[s.Index];
      bool keep = now < s.Deadline;
      if (!s.Connected && t.Settled) {
        keep = false;  // another connect of the address was answered first
      } else if (waits[i].Ready && !s.Connected) {
        keep = System_->ConnectError(s.Handle) == 0;
        t.Settled = true;
        s.Connected = true;
        const auto rtt = std::chrono::duration_cast<milliseconds>(now - s.Began).count();
        const long long read = std::clamp<long long>(rtt * Limits.ReadRtts, Limits.ReadFloorMs,
                                                     std::max(Limits.ReadFloorMs, Limits.ReadCeilingMs));
        s.Read = milliseconds(read);
        s.Deadline = now + s.Read;
      } else if (waits[i].Ready) {
        char buffer[kReceiveBytes];
        const std::ptrdiff_t got = System_->Receive(s.Handle, buffer, sizeof buffer);
        if (got == 0) {
          keep = false;
        } else if (got > 0) {
          // A host that speaks gets its whole wait again from its first bytes: after a lost
          // last ACK of the handshake it stays silent until it resends its SYN-ACK (1 s), and
          // on a lossy link its negotiation may need all of the wait after that.
          if (!s.Spoken) s.Deadline = std::max(s.Deadline, now + s.Read);
          s.Spoken = true;
          std::string reply;
          keep = OnReceived(s.Index, std::string_view(buffer, std::size_t(got)), reply) && keep;
          if (!reply.empty()) System_->Send(s.Handle, reply);
        }
      }
      if (keep) slots[kept++] = s;
      else close(s);
    }
    slots.resize(kept);
    // Connects of an address settled in this round, earlier in the list.
    kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!slots[i].Connected && targets[slots[i].Index].Settled) close(slots[i]);
      else slots[kept++] = slots[i];
    }
    slots.resize(kept);
  }
  closeAll();
  return false;
}

}  // namespace net
