// The console program's search: the same TPlayerSearch as the window's, its result printed as
// lines a script can cut. Main thread.
#include "frontend/cli/cli_find.h"

#include <optional>

#include "app/texts.h"
#include "frontend/cli/cli.h"
#include "platform/net/local_networks.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"

namespace {

constexpr std::chrono::milliseconds kPumpSlice{100};

// The find under way, for InterruptFind: its status once interrupted. Main thread.
std::optional<int>* Interrupted = nullptr;

std::u16string Ascii(std::string_view Text) { return std::u16string(Text.begin(), Text.end()); }

std::string Joined(std::initializer_list<std::string_view> Parts) {
  std::string s;
  for (std::string_view p : Parts) s += p;
  return s;
}

}  // namespace

void InterruptFind(int Status) {
  if (Interrupted) *Interrupted = Status;
}

int RunFind(const TForm1Settings& Settings, TCliOutput& Out, TCliOutput& Errors) {
  std::size_t leftOut = 0;
  const std::vector<TIPv4Network> networks = SearchNetworks(
      Settings.SearchInterfaces ? Settings.SearchInterfaces() : std::vector<TIPv4Interface>(), &leftOut);
  if (networks.empty()) {
    Errors.Line(cp1251::Decode(texts::kNoNetworks));
    return kExitUnreachable;
  }
  std::string listed;
  for (const TIPv4Network& n : networks) listed += (listed.empty() ? "" : ", ") + DottedNetwork(n);
  Errors.Line(cp1251::Decode(Joined({texts::kSearchStart, listed, texts::kSearchEnd})));
  if (leftOut > networks.size())
    Errors.Line(cp1251::Decode(Joined({texts::kSearchOnlySomeStart, listed, texts::kSearchOnlySomeEnd})));

  std::optional<std::vector<TFoundPlayer>> found;
  bool failed = false;
  std::optional<int> interrupted;
  Interrupted = &interrupted;
  {
    TPlayerSearch search(
        networks, Settings.Search,
        [&](std::vector<TFoundPlayer> players, bool searchFailed) {
          found = std::move(players);
          failed = searchFailed;
        },
        std::uint16_t(kTelnetPort), Settings.SearchRun);
    while (!found && !interrupted) mainthread::WaitAndRunPendingCalls(kPumpSlice);
  }
  Interrupted = nullptr;
  if (interrupted) return *interrupted;
  if (failed) {
    Errors.Line(cp1251::Decode(texts::kCliSearchFailed));
    return kExitUnreachable;
  }

  // The prompt comes with its control bytes, a tab among them, already made visible.
  for (const TFoundPlayer& p : *found)
    Out.Line(Ascii(DottedAddress(p.Address)) + u"\t" + VisibleControls(cp1251::Decode(p.Prompt)));
  if (!found->empty()) {
    // A list that could not be written is no list: a script must not take it for one.
    if (!Out.Flush(kOutputDrainLimit)) return kExitOutputFailed;
    return kExitRestarted;
  }
  Errors.Line(cp1251::Decode(Joined({texts::kSearchNoneStart, listed, texts::kSearchNoneEnd})));
  Errors.Line(cp1251::Decode(texts::kCliSearchNoneAgain));
  return kExitUnreachable;
}
