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

struct TSlot {
  std::size_t Index;
  TProbeHandle Handle;
  bool Connected;
  TClock::time_point Deadline;  // of the connect, then of the reading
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
  System_->Reserve(Addresses.size());
  std::vector<TSlot> slots;
  std::vector<TProbeWait> waits;
  std::size_t next = 0;
  auto closeAll = [&] {
    for (const TSlot& s : slots) System_->Close(s.Handle);
  };
  while (!Cancelled()) {
    // Every address not yet begun, as far as the system has sockets; with none open at all
    // there is nothing to wait for, and the address is given up.
    // A cancel is looked at before each one: opening hundreds may take a while (seconds under
    // Wine, where each is a call to its server).
    while (next < Addresses.size() && !Cancelled()) {
      TProbeHandle handle = -1;
      const TStartOutcome started = System_->StartConnect(Addresses[next], Port, handle);
      if (started == TStartOutcome::NoRoom && !slots.empty()) break;
      if (started == TStartOutcome::Started)
        slots.push_back({next, handle, false, TClock::now() + std::chrono::milliseconds(Limits.ConnectMs)});
      ++next;
    }
    if (Cancelled()) break;
    if (slots.empty() && next == Addresses.size()) return true;

    TClock::time_point now = TClock::now();
    TClock::time_point first = slots.front().Deadline;
    waits.clear();
    for (const TSlot& s : slots) {
      first = std::min(first, s.Deadline);
      waits.push_back({s.Handle, !s.Connected});
    }
    if (!System_->Wait(waits, MsUntil(first, now))) break;

    now = TClock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      TSlot& s = slots[i];
      bool keep = now < s.Deadline;
      if (waits[i].Ready && !s.Connected) {
        keep = System_->ConnectError(s.Handle) == 0;
        s.Connected = true;
        s.Deadline = now + std::chrono::milliseconds(Limits.ReadMs);
      } else if (waits[i].Ready) {
        char buffer[kReceiveBytes];
        const std::ptrdiff_t got = System_->Receive(s.Handle, buffer, sizeof buffer);
        if (got == 0) {
          keep = false;
        } else if (got > 0) {
          std::string reply;
          keep = OnReceived(s.Index, std::string_view(buffer, std::size_t(got)), reply) && keep;
          if (!reply.empty()) System_->Send(s.Handle, reply);
        }
      }
      if (keep) slots[kept++] = s;
      else System_->Close(s.Handle);
    }
    slots.resize(kept);
  }
  closeAll();
  return false;
}

}  // namespace net
