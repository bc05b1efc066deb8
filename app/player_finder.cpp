// The search for players shared by the front ends. Main thread.
#include "app/player_finder.h"

#include <system_error>
#include <utility>

#include "app/texts.h"
#include "base/text.h"
#include "platform/net/local_networks.h"
#include "platform/net/net_errors.h"
#include "platform/net/socket.h"

void PrepareForSearch() { net::RaiseDescriptorLimit(); }

std::string ShownAddress(const TSearchHit& Player) { return DottedAddress(Player.Address); }

TPlayerFinder::TPlayerFinder(TSearchPlan Plan)
    : Limits_(Plan.Limits),
      Run_(std::move(Plan.Run)),
      Networks_(SearchNetworks(Plan.Interfaces, &LeftOut_)),
      Listed_(JoinedList(Networks_, ", ", DottedNetwork)) {}

TPlayerFinder::~TPlayerFinder() = default;

std::vector<std::string> TPlayerFinder::StartLines() const {
  std::vector<std::string> lines{Joined({texts::kSearchStart, Listed_, texts::kSearchEnd})};
  if (LeftOut_ > Networks_.size())
    lines.push_back(Joined({texts::kSearchOnlySomeStart, Listed_, texts::kSearchOnlySomeEnd}));
  return lines;
}

std::string TPlayerFinder::NoneLine() const {
  return Joined({texts::kSearchNoneStart, Listed_, texts::kSearchNoneEnd});
}

void TPlayerFinder::Start(TFinished OnFinished, TSearchEvents Progress) {
  Search_ = std::make_unique<TPlayerSearch>(Networks_, Limits_, std::move(OnFinished), std::uint16_t(kTelnetPort), Run_,
                                            std::move(Progress));
}

void TPlayerFinder::Stop() { Search_.reset(); }

TWindowSearch::TWindowSearch(TSearchPlan Plan, TWindow Window)
    : Window_(std::move(Window)), Finder_(std::move(Plan)) {}

bool TWindowSearch::Start() {
  if (!Finder_.HasNetworks()) return false;
  FieldBefore_ = Window_.Field();
  TSearchEvents progress{.Found = [this](const TSearchHit& p) { Found(p); },
                         .InTurns = [this] { Window_.Log(texts::kSearchInTurns); }};
  // No socket wait or no thread for the search: the failed connect's lines stand alone. Anything
  // else is a fault of ours and goes on.
  try {
    Finder_.Start([this](bool failed) { Finished(failed); }, progress);
  } catch (const ENetSocketError&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
  for (const std::string& line : Finder_.StartLines()) Window_.Log(line);
  return true;
}

// A found player's line: its address and prompt.
void TWindowSearch::Found(const TSearchHit& Player) {
  Window_.Log(Joined({ShownAddress(Player), texts::kSearchPlayerSeparator, Window_.Shown(Player.Prompt)}));
  if (Players_++ == 0) First_ = Player;
}

// Every player is in the log by now: the verdict lists none of them again.
void TWindowSearch::Finished(bool Failed) {
  if (Failed) {
    Window_.Log(texts::kSearchFailed);
  } else if (Players_ == 1) {
    const std::string address = ShownAddress(*First_);
    const bool edited = Window_.Field() != FieldBefore_;
    if (!edited) Window_.SetField(address);
    Window_.Log(Joined({texts::kSearchFoundOneStart, address, texts::kSearchFoundOnePrompt,
                        Window_.Shown(First_->Prompt),
                        edited ? texts::kSearchFoundOneFieldKept : texts::kSearchFoundOneEnd}));
    const std::string_view file = Window_.SettingsFile.empty() ? texts::kSettingsFileUnknown : Window_.SettingsFile;
    Window_.Log(Joined({texts::kSearchKeepStart, file, texts::kSearchKeepMiddle, address, texts::kSearchKeepEnd}));
  } else if (Players_ > 1) {
    Window_.Log(texts::kSearchFoundSeveral);
  } else {
    Window_.Log(Finder_.NoneLine());
    Window_.Log(texts::kSearchNoneAgain);
  }
  Window_.Ended();
}
