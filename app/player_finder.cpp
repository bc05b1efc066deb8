// The search for players shared by the front ends. Main thread.
#include "app/player_finder.h"

#include <utility>

#include "app/texts.h"
#include "base/text.h"
#include "platform/net/local_networks.h"
#include "platform/net/socket.h"

void PrepareForSearch() { net::RaiseDescriptorLimit(); }

TPlayerFinder::TPlayerFinder(const TForm1Settings& Settings)
    : Limits_(Settings.Search),
      Run_(Settings.SearchRun),
      Networks_(SearchNetworks(Settings.SearchInterfaces ? Settings.SearchInterfaces() : std::vector<TIPv4Interface>(),
                               &LeftOut_)) {
  for (const TIPv4Network& n : Networks_) Listed_ += (Listed_.empty() ? "" : ", ") + DottedNetwork(n);
}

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

void TPlayerFinder::Start(TFinished OnFinished, TProgress Progress) {
  TPlayerSearch::TProgress progress{.InTurns = std::move(Progress.InTurns)};
  if (Progress.Found)
    progress.Found = [found = std::move(Progress.Found)](const TSearchHit& p) {
      found({DottedAddress(p.Address), p.Prompt});
    };
  Search_ = std::make_unique<TPlayerSearch>(
      Networks_, Limits_,
      [finished = std::move(OnFinished)](std::vector<TSearchHit> players, bool failed) {
        std::vector<TShownPlayer> found;
        found.reserve(players.size());
        for (TSearchHit& p : players) found.push_back({DottedAddress(p.Address), std::move(p.Prompt)});
        finished(found, failed);
      },
      std::uint16_t(kTelnetPort), Run_, std::move(progress));
}

void TPlayerFinder::Stop() { Search_.reset(); }
