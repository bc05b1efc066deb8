// The search for players: the prober's connects, a Telnet parser per address that answers, and
// the prompt that makes an address a player. SearchPlayers runs on the search's thread;
// TPlayerSearch's constructor and destructor on the main thread.
#include "telnet/player_search.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/component.h"
#include "platform/thread/main_thread.h"
#include "platform/ui/log_text.h"
#include "telnet/player_prompts.h"
#include "telnet/telnet_parser.h"

namespace {

// What a host shows is kept only as its last so many bytes, which hold the prompt's line once it
// shows: a banner of any length still leads to its prompt, and no host makes the search grow.
constexpr std::size_t kPromptTailBytes = 4096;

// One accepted address: its parser and the text it has shown so far.
struct TContact : TComponent {
  TContact() : Parser(*this, [this](std::string_view Bytes) { Reply->append(Bytes); }) {
    Parser.Terminal = kTerminalType;
  }
  TTelnetParser Parser;
  std::string Text;
  std::string* Reply = nullptr;  // where the parser's answers go during one receive
};

}  // namespace

std::optional<std::string> PromptLine(std::string_view Text) {
  if (!EndsWithLoginPrompt(Text)) return std::nullopt;
  // The session's rule said yes, so the text up to its invisible end is there and ends in the prompt.
  const std::string_view upToPrompt = WithoutInvisibleEnd(Text).value_or(Text);
  const std::size_t before = upToPrompt.find_last_of("\r\n");
  // Its start as the session's log shows it: blanks, control bytes and whole escape sequences
  // (an attribute that opens the line) dropped, so the line listed reads as the one logged.
  return std::string(WithoutInvisibleStart(upToPrompt.substr(before == std::string_view::npos ? 0 : before + 1)));
}

std::string ShownPrompt(std::string_view Line) {
  constexpr std::string_view kCut = "...";
  std::string shown;
  if (Line.size() > kShownPromptBytes) {
    shown = kCut;
    Line = Line.substr(Line.size() - (kShownPromptBytes - kCut.size()));
  }
  // The log's rule, and a tab too: --find's lines are cut at their tab.
  return shown + logview::VisibleControlBytes(Line, logview::TTabs::AsCodes);
}

std::vector<TSearchHit> SearchPlayers(const std::vector<TIPv4Network>& Networks, std::uint16_t Port,
                                        TSearchLimits Limits, net::TProber& Prober, const TSearchEvents& Events) {
  std::vector<std::uint32_t> addresses;
  std::vector<std::uint32_t> own;
  for (const TIPv4Network& n : Networks) {
    const std::vector<std::uint32_t> some = SearchAddresses(n);
    addresses.insert(addresses.end(), some.begin(), some.end());
    own.insert(own.end(), n.Own.begin(), n.Own.end());
  }
  // Each address dialled once, and none of ours, however the networks given overlap.
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  std::erase_if(addresses, [&](std::uint32_t a) { return std::find(own.begin(), own.end(), a) != own.end(); });

  std::map<std::size_t, std::unique_ptr<TContact>> contacts;
  std::vector<TSearchHit> players;
  const net::TProbeLimits limits{Limits.ConnectMs,     {Limits.FirstRetryMs, Limits.SecondRetryMs},
                                 Limits.LateMs,        Limits.PromptFloorMs,
                                 Limits.PromptRtts,    Limits.PromptCeilingMs};
  const bool ended = Prober.Run(addresses, Port, limits, [&](std::size_t Index, std::string_view Data, std::string& Reply) {
    std::unique_ptr<TContact>& c = contacts[Index];
    if (!c) c = std::make_unique<TContact>();
    c->Reply = &Reply;
    c->Text += c->Parser.ProcessReceived(Data);
    if (const auto prompt = PromptLine(c->Text)) {
      players.push_back({addresses[Index], ShownPrompt(*prompt)});
      contacts.erase(Index);
      if (Events.Found) Events.Found(players.back());
      return false;
    }
    if (c->Text.size() > kPromptTailBytes) c->Text.erase(0, c->Text.size() - kPromptTailBytes);
    return true;
  }, Events.InTurns);
  if (!ended && !Prober.Cancelled()) throw std::runtime_error("the search's wait failed");
  std::sort(players.begin(), players.end(),
            [](const TSearchHit& a, const TSearchHit& b) { return a.Address < b.Address; });
  return players;
}

TPlayerSearch::TPlayerSearch(std::vector<TIPv4Network> Networks, TSearchLimits Limits, TFinished OnFinished,
                             std::uint16_t Port, TSearchRun Search, TSearchEvents Progress)
    : OnFinished_(std::move(OnFinished)),
      Progress_(std::move(Progress)),
      Search_(Search ? std::move(Search) : TSearchRun(SearchPlayers)),
      Thread_(&TPlayerSearch::Run, this, std::move(Networks), Limits, Port) {}

TPlayerSearch::~TPlayerSearch() {
  Prober_.Cancel();
  // The thread may be waiting in RunOnMainThread for the result's hand-over: run it (it sees
  // the cancel and does nothing) until the thread has ended.
  mainthread::RunPendingCallsUntil([this] { return Ended_.load(); });
  Thread_.join();
}

void TPlayerSearch::Run(std::vector<TIPv4Network> Networks, TSearchLimits Limits, std::uint16_t Port) {
  std::vector<TSearchHit> players;
  bool failed = false;
  // Each word of progress waits for its hand-over, at once on a main thread that runs its loop; a
  // handler's failure is the main thread's to report, and the search goes on.
  auto tell = [this](const std::function<void()>& Call) {
    try {
      RunOnMainThread([&] {
        if (!Prober_.Cancelled()) Call();
      });
    } catch (...) {
    }
  };
  // Each player is told once: as it answered, or, when the run returned it untold, before the
  // verdict; so no one downstream sorts out repeats.
  std::set<std::uint32_t> told;
  auto found = [&](const TSearchHit& Player) {
    if (!Progress_.Found || !told.insert(Player.Address).second) return;
    tell([&] { Progress_.Found(Player); });
  };
  TSearchEvents events;
  events.Found = found;
  if (Progress_.InTurns) events.InTurns = [&] { tell(Progress_.InTurns); };
  try {
    players = Search_(Networks, Port, Limits, Prober_, events);
  } catch (...) {
    // Whatever broke, the main thread hears of it: a window must not stay busy for ever.
    players.clear();
    failed = true;
  }
  for (const TSearchHit& p : players) found(p);
  try {
    RunOnMainThread([&] {
      if (!Prober_.Cancelled()) OnFinished_(failed);
    });
  } catch (...) {
    // A handler's failure is the main thread's to report; the thread only ends.
  }
  Ended_.store(true);
  mainthread::WakeWaiters();
}
