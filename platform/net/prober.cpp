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

// Where an address stands: still being dialled; spoke, after which it starts no more connects
// and keeps only the socket that spoke; or given up, as its first connect could not start.
enum class TTargetStep { Dialling, Spoke, GaveUp };

// One address's course: when its first connect began, which fresh connects it has had, and its
// step. Each connect counts on its own: a refusal or reset closes that socket alone, so a host
// that serves one client at a time and refuses the fresh connect beside the one it serves keeps
// that one, and a host that resets its first connect still gets its fresh ones. An accept alone
// does not end its dialling either: a host whose last ACK of the handshake was lost has not
// accepted at its end, and a fresh connect reaches it at once.
struct TTarget {
  TClock::time_point Start;
  std::size_t Retries = 0;
  TTargetStep Step = TTargetStep::Dialling;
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

// One Run's state: the addresses' courses, the connects under way and the room for them; its
// steps one by one. Every socket it opened is closed when it goes.
class TProbeRun {
 public:
  TProbeRun(const std::vector<std::uint32_t>& Addresses, std::uint16_t Port, const TProbeLimits& Limits,
            const TProbeReceived& OnReceived);
  ~TProbeRun() {
    for (const TSlot& s : Slots_) Drop(s);
  }
  TProbeRun(const TProbeRun&) = delete;
  TProbeRun& operator=(const TProbeRun&) = delete;

  // The addresses do not fit at once, not even one socket each.
  bool InTurns() const { return Addresses_.size() > Room_; }
  // Fresh connects for the addresses that are due one.
  void StartFreshConnects(TClock::time_point Now);
  // Every address not yet begun, as far as the room goes, looking at Cancelled before each.
  void BeginAddresses(const std::atomic<bool>& Cancelled);
  enum class TNext { Done, Again, Wait };
  // Done: every address was begun and none is left to wait for; Again: nothing to wait for now,
  // more to begin; Wait: Waits() holds the sockets to wait for, until Until at the latest.
  TNext Next(TClock::time_point Now, TClock::time_point& Until);
  std::vector<TWaitItem>& Waits() { return Waits_; }
  // What the wait found ready: accepts, refusals, bytes for the handler, ends, deadlines.
  void Serve(TClock::time_point Now);

 private:
  std::size_t Held() const;
  TStartOutcome Start(std::size_t Index, TClock::time_point Now);
  void Drop(const TSlot& S);
  // Whether socket S is kept after its readiness, or its deadline, was looked at.
  bool ServeSlot(TSlot& S, bool Ready, TClock::time_point Now);

  const std::vector<std::uint32_t>& Addresses_;
  const std::uint16_t Port_;
  const TProbeLimits& Limits_;
  const TProbeReceived& OnReceived_;
  const std::size_t Retries_;
  std::size_t Room_;
  std::size_t PromisedRetries_;
  std::size_t Chances_;
  std::vector<TTarget> Targets_;
  std::vector<TSlot> Slots_;
  std::vector<TWaitItem> Waits_;
  std::size_t Next_ = 0;  // the addresses before it are begun
};

TProbeRun::TProbeRun(const std::vector<std::uint32_t>& Addresses, std::uint16_t Port, const TProbeLimits& Limits,
                     const TProbeReceived& OnReceived)
    : Addresses_(Addresses),
      Port_(Port),
      Limits_(Limits),
      OnReceived_(OnReceived),
      Retries_(Limits.RetryMs.size()),
      Room_(std::max<std::size_t>(SocketRoom(Addresses.size() * (1 + Retries_)), 1)),
      PromisedRetries_(Retries_),
      Targets_(Addresses.size()) {
  // Each address begun is promised its fresh connects while they all fit at once. Where they do
  // not, the promise shrinks first: every address's first connect at once is worth more than
  // fresh ones, which then go out only where room is free when they are due. Below one socket
  // an address, the search goes in turns.
  while (PromisedRetries_ > 0 && Addresses_.size() * (1 + PromisedRetries_) > Room_) --PromisedRetries_;
  Chances_ = 1 + PromisedRetries_;
}

// Sockets open and promised: an address still dialled may still want its promised fresh
// connects, so it is begun only when they fit too, and a promised one never waits for room.
std::size_t TProbeRun::Held() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < Next_; ++i) {
    const TTarget& t = Targets_[i];
    n += t.Open + (t.Step != TTargetStep::Dialling || t.Retries >= PromisedRetries_ ? 0 : PromisedRetries_ - t.Retries);
  }
  return n;
}

TStartOutcome TProbeRun::Start(std::size_t Index, TClock::time_point Now) {
  using std::chrono::milliseconds;
  TSocketHandle handle = kNoSocket;
  const TStartOutcome started = StartProbe(Addresses_[Index], Port_, handle);
  if (started == TStartOutcome::Started) {
    Slots_.push_back({Index, handle, false, Now, Targets_[Index].Start + milliseconds(Limits_.ConnectMs + Limits_.LateMs)});
    ++Targets_[Index].Open;
  }
  return started;
}

void TProbeRun::Drop(const TSlot& S) {
  CloseSocket(S.Handle);
  --Targets_[S.Index].Open;
}

void TProbeRun::StartFreshConnects(TClock::time_point Now) {
  using std::chrono::milliseconds;
  std::size_t promised = Held();
  for (std::size_t i = 0; i < Next_; ++i) {
    TTarget& t = Targets_[i];
    if (t.Step != TTargetStep::Dialling || t.Retries == Retries_ ||
        Now < t.Start + milliseconds(Limits_.RetryMs[t.Retries]))
      continue;
    const bool owed = t.Retries < PromisedRetries_;
    ++t.Retries;
    if (Now >= t.Start + milliseconds(Limits_.ConnectMs) || (!owed && promised >= Room_)) continue;
    if (Start(i, Now) == TStartOutcome::Started && !owed) ++promised;
  }
}

void TProbeRun::BeginAddresses(const std::atomic<bool>& Cancelled) {
  // With none open at all there is nothing to wait for, and the address is given up. A cancel
  // is looked at before each one: opening hundreds may take a while (seconds under Wine, where
  // each is a call to its server).
  std::size_t promised = Held();
  while (Next_ < Addresses_.size() && !Cancelled.load() && (Slots_.empty() || promised + Chances_ <= Room_)) {
    Targets_[Next_].Start = TClock::now();
    const TStartOutcome started = Start(Next_, Targets_[Next_].Start);
    if (started == TStartOutcome::NoRoom && !Slots_.empty()) {
      // The system has less than it said: what is open now is the room from here on.
      Room_ = std::max<std::size_t>(promised, 1);
      break;
    }
    if (started != TStartOutcome::Started) Targets_[Next_].Step = TTargetStep::GaveUp;
    ++Next_;
    promised += Chances_;
  }
}

TProbeRun::TNext TProbeRun::Next(TClock::time_point Now, TClock::time_point& Until) {
  using std::chrono::milliseconds;
  // An address whose every connect so far was refused still has its fresh connects to come.
  bool retryDue = false;
  Until = Now + milliseconds(Limits_.ConnectMs + Limits_.LateMs);
  for (std::size_t i = 0; i < Next_; ++i) {
    const TTarget& t = Targets_[i];
    if (t.Step != TTargetStep::Dialling || t.Retries == Retries_) continue;
    const TClock::time_point due = t.Start + milliseconds(Limits_.RetryMs[t.Retries]);
    if (due >= t.Start + milliseconds(Limits_.ConnectMs)) continue;
    retryDue = true;
    Until = std::min(Until, due);
  }
  if (Slots_.empty() && !retryDue) return Next_ == Addresses_.size() ? TNext::Done : TNext::Again;
  Waits_.clear();
  for (const TSlot& s : Slots_) {
    Until = std::min(Until, s.Deadline);
    Waits_.push_back({s.Handle, !s.Connected});
  }
  return TNext::Wait;
}

bool TProbeRun::ServeSlot(TSlot& S, bool Ready, TClock::time_point Now) {
  using std::chrono::milliseconds;
  TTarget& t = Targets_[S.Index];
  bool keep = Now < S.Deadline;
  if (t.Step == TTargetStep::Spoke && S.Handle != t.Speaker) return false;  // another connect of the address spoke first
  if (!Ready) return keep;
  if (!S.Connected) {
    // A refused or failed connect ends itself alone.
    keep = PendingError(S.Handle) == 0;
    if (keep && !t.Accepted) {
      t.Accepted = true;
      const auto rtt = std::chrono::duration_cast<milliseconds>(Now - S.Began).count();
      t.Read = milliseconds(std::clamp<long long>(rtt * Limits_.ReadRtts, Limits_.ReadFloorMs,
                                                  std::max(Limits_.ReadFloorMs, Limits_.ReadCeilingMs)));
      t.ReadUntil = Now + t.Read;
    }
    S.Connected = true;
    S.Deadline = t.ReadUntil;
    return keep;
  }
  char buffer[kReceiveBytes];
  const TIoResult got = Receive(S.Handle, buffer, sizeof buffer);
  if (got.Bytes == 0 || (got.Bytes < 0 && !WouldBlock(got.Code))) return false;  // closed, or failed
  if (got.Bytes < 0) return keep;
  // The first socket to speak is the address's. It gets its whole wait again from its first
  // bytes: after a lost last ACK of the handshake a host stays silent until it resends its
  // SYN-ACK (1 s), and on a lossy link its negotiation may need all of it.
  if (t.Step == TTargetStep::Dialling) {
    t.Step = TTargetStep::Spoke;
    t.Speaker = S.Handle;
    S.Deadline = std::max(S.Deadline, Now + t.Read);
    keep = Now < S.Deadline;
  }
  std::string reply;
  keep = OnReceived_(S.Index, std::string_view(buffer, std::size_t(got.Bytes)), reply) && keep;
  // Negotiation replies are a few bytes on a fresh connection: what the socket takes at once,
  // never waiting.
  if (!reply.empty()) (void)Send(S.Handle, reply.data(), reply.size());
  return keep;
}

void TProbeRun::Serve(TClock::time_point Now) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < Slots_.size(); ++i) {
    TSlot& s = Slots_[i];
    if (ServeSlot(s, Waits_[i].Ready, Now)) Slots_[kept++] = s;
    else Drop(s);
  }
  Slots_.resize(kept);
  // The other sockets of an address that spoke in this round, earlier in the list.
  kept = 0;
  for (std::size_t i = 0; i < Slots_.size(); ++i) {
    const TTarget& t = Targets_[Slots_[i].Index];
    if (t.Step == TTargetStep::Spoke && Slots_[i].Handle != t.Speaker) Drop(Slots_[i]);
    else Slots_[kept++] = Slots_[i];
  }
  Slots_.resize(kept);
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
  TProbeRun run(Addresses, Port, Limits, OnReceived);
  if (run.InTurns() && OnInTurns) OnInTurns();
  while (!Cancelled()) {
    run.StartFreshConnects(TClock::now());
    run.BeginAddresses(Cancelled_);
    if (Cancelled()) break;
    const TClock::time_point now = TClock::now();
    TClock::time_point until;
    const TProbeRun::TNext next = run.Next(now, until);
    if (next == TProbeRun::TNext::Done) return true;
    if (next == TProbeRun::TNext::Again) continue;
    std::vector<TWaitItem>& waits = run.Waits();
    if (!Wait_->Wait(waits.data(), waits.size(), MsLeft(until, now))) break;
    run.Serve(TClock::now());
  }
  return false;
}

}  // namespace net
