// The search for players shared by the front ends. Main thread.
#include "app/player_finder.h"

#include <utility>

#include "app/texts.h"
#include "base/text.h"
#include "platform/net/local_networks.h"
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
  Search_ = std::make_unique<TPlayerSearch>(
      Networks_, Limits_, [finished = std::move(OnFinished)](std::vector<TSearchHit>, bool failed) { finished(failed); },
      std::uint16_t(kTelnetPort), Run_, std::move(Progress));
}

void TPlayerFinder::Stop() { Search_.reset(); }
