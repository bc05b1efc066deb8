// The console program's search: the same TPlayerFinder as the window's, its result printed as
// lines a script can cut. Main thread.
#include "frontend/cli/cli_find.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "app/player_finder.h"
#include "app/texts.h"
#include "frontend/cli/exit_status.h"
#include "platform/encoding/cp1251.h"
#include "platform/thread/main_thread.h"

namespace {

// The find under way, for InterruptFind: its status once interrupted. Main thread.
std::optional<int>* Interrupted = nullptr;

}  // namespace

void InterruptFind(int Status) {
  if (Interrupted) *Interrupted = Status;
}

int RunFind(TSearchPlan Plan, TCliOutput& Out, TCliOutput& Errors) {
  TPlayerFinder finder(std::move(Plan));
  if (!finder.HasNetworks()) {
    Errors.Line(cp1251::Decode(texts::kNoNetworks));
    return kExitUnreachable;
  }
  for (const std::string& line : finder.StartLines()) Errors.Line(cp1251::Decode(line));

  bool finished = false;
  bool failed = false;
  std::optional<int> interrupted;
  // Each player's line the moment its prompt shows (the finder tells each once), so that a
  // script reading the first one need not wait for the search's end; the prompt comes with its
  // control bytes, a tab among them, already made visible.
  std::size_t printed = 0;
  auto print = [&](const TSearchHit& p) {
    Out.Line(Ascii(ShownAddress(p)) + u"\t" + cp1251::Decode(p.Prompt));
    ++printed;
  };
  // A script that has the line it wanted and closes its end (`--find | head -n 1`) ends the
  // list, as it ends grep's: no failure, nothing said of it.
  Out.CarryList();
  Interrupted = &interrupted;
  TSearchEvents progress{.Found = print,
                         .InTurns = [&] { Errors.Line(cp1251::Decode(texts::kSearchInTurns)); }};
  finder.Start(
      [&](bool searchFailed) {
        failed = searchFailed;
        finished = true;
      },
      progress);
  while (!finished && !interrupted) {
    mainthread::WaitAndRunPendingCalls(kPumpSlice);
    // A reader that took its lines and went (`--find | head -n 1`) reads no more: once a player
    // is found the search's status is known, and it ends here. Before that it goes on, so that
    // its status still says whether there is one.
    if (printed > 0 && Out.ReaderGone()) break;
  }
  // An interrupt that comes while the search ends still counts.
  finder.Stop();
  Interrupted = nullptr;
  if (interrupted) return *interrupted;
  if (failed) {
    Errors.Line(cp1251::Decode(texts::kCliSearchFailed));
    return kExitUnreachable;
  }

  if (printed > 0) {
    // A list that could not be written is no list: a script must not take it for one. A reader
    // that went away took what it wanted.
    if (!Out.Flush(kOutputDrainLimit) && !Out.ReaderGone()) return kExitOutputFailed;
    return kExitOk;
  }
  Errors.Line(cp1251::Decode(finder.NoneLine()));
  Errors.Line(cp1251::Decode(texts::kCliSearchNoneAgain));
  return kExitUnreachable;
}
