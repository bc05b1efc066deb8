// The search for players: the prober's connects, a Telnet parser per address that answers, and
// the prompt that makes an address a player. SearchPlayers runs on the search's thread;
// TPlayerSearch's constructor and destructor on the main thread.
#include "telnet/player_search.h"

#include <algorithm>
#include <map>

#include "platform/component.h"
#include "platform/thread/main_thread.h"
#include "telnet/player_prompts.h"
#include "telnet/telnet_parser.h"

namespace {

// What a host shows before its prompt is a banner of a few lines; one that sends more without a
// prompt is no player, and is not kept growing.
constexpr std::size_t kPromptTextLimit = 4096;

bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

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
  const std::size_t at = Text.find(kLoginPrompt);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t before = Text.find_last_of("\r\n", at);
  std::string_view line = Text.substr(before == std::string_view::npos ? 0 : before + 1);
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::vector<TFoundPlayer> SearchPlayers(const std::vector<TIPv4Network>& Networks, std::uint16_t Port,
                                        TSearchLimits Limits, net::TProber& Prober) {
  std::vector<std::uint32_t> addresses;
  for (const TIPv4Network& n : Networks) {
    const std::vector<std::uint32_t> some = SearchAddresses(n);
    addresses.insert(addresses.end(), some.begin(), some.end());
  }
  std::map<std::size_t, std::unique_ptr<TContact>> contacts;
  std::vector<TFoundPlayer> players;
  Prober.Run(addresses, Port, {Limits.ConnectMs, Limits.PromptMs},
             [&](std::size_t Index, std::string_view Data, std::string& Reply) {
               std::unique_ptr<TContact>& c = contacts[Index];
               if (!c) c = std::make_unique<TContact>();
               c->Reply = &Reply;
               const std::string text = c->Parser.ProcessReceived(Data);
               c->Text.append(text.substr(0, kPromptTextLimit - std::min(kPromptTextLimit, c->Text.size())));
               if (const auto prompt = PromptLine(c->Text)) {
                 players.push_back({addresses[Index], *prompt});
                 contacts.erase(Index);
                 return false;
               }
               return c->Text.size() < kPromptTextLimit;
             });
  std::sort(players.begin(), players.end(),
            [](const TFoundPlayer& a, const TFoundPlayer& b) { return a.Address < b.Address; });
  return players;
}

TPlayerSearch::TPlayerSearch(std::vector<TIPv4Network> Networks, TSearchLimits Limits, TFinished OnFinished,
                             std::uint16_t Port)
    : OnFinished_(std::move(OnFinished)),
      Thread_(&TPlayerSearch::Run, this, std::move(Networks), Limits, Port) {}

TPlayerSearch::~TPlayerSearch() {
  Prober_.Cancel();
  // The thread may be waiting in RunOnMainThread for the result's hand-over: run it (it sees
  // the cancel and does nothing) until the thread has ended.
  mainthread::RunPendingCallsUntil([this] { return Ended_.load(); });
  Thread_.join();
}

void TPlayerSearch::Run(std::vector<TIPv4Network> Networks, TSearchLimits Limits, std::uint16_t Port) {
  try {
    std::vector<TFoundPlayer> players = SearchPlayers(Networks, Port, Limits, Prober_);
    RunOnMainThread([&] {
      if (!Prober_.Cancelled()) OnFinished_(std::move(players));
    });
  } catch (...) {
    // A handler's failure is the main thread's to report; the thread only ends.
  }
  Ended_.store(true);
  mainthread::WakeWaiters();
}
