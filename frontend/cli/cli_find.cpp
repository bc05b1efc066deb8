// The console program's search: the same TPlayerFinder as the window's, its result printed as
// lines a script can cut. Main thread.
#include "frontend/cli/cli_find.h"

#include <optional>

#include "app/player_finder.h"
#include "app/texts.h"
#include "frontend/cli/cli.h"
#include "platform/encoding/cp1251.h"
#include "platform/thread/main_thread.h"

namespace {

// The find under way, for InterruptFind: its status once interrupted. Main thread.
std::optional<int>* Interrupted = nullptr;

}  // namespace

void InterruptFind(int Status) {
  if (Interrupted) *Interrupted = Status;
}

int RunFind(const TForm1Settings& Settings, TCliOutput& Out, TCliOutput& Errors) {
  TPlayerFinder finder(Settings);
  if (!finder.HasNetworks()) {
    Errors.Line(cp1251::Decode(texts::kNoNetworks));
    return kExitUnreachable;
  }
  for (const std::string& line : finder.StartLines()) Errors.Line(cp1251::Decode(line));

  std::optional<std::vector<TPlayerFound>> found;
  bool failed = false;
  std::optional<int> interrupted;
  Interrupted = &interrupted;
  finder.Start([&](const std::vector<TPlayerFound>& players, bool searchFailed) {
    found = players;
    failed = searchFailed;
  });
  while (!found && !interrupted) mainthread::WaitAndRunPendingCalls(kPumpSlice);
  // An interrupt that comes while the search ends still counts.
  finder.Stop();
  Interrupted = nullptr;
  if (interrupted) return *interrupted;
  if (failed) {
    Errors.Line(cp1251::Decode(texts::kCliSearchFailed));
    return kExitUnreachable;
  }

  // The prompt comes with its control bytes, a tab among them, already made visible.
  for (const TPlayerFound& p : *found) Out.Line(Ascii(p.Address) + u"\t" + cp1251::Decode(p.Prompt));
  if (!found->empty()) {
    // A list that could not be written is no list: a script must not take it for one.
    if (!Out.Flush(kOutputDrainLimit)) return kExitOutputFailed;
    return kExitRestarted;
  }
  Errors.Line(cp1251::Decode(finder.NoneLine()));
  Errors.Line(cp1251::Decode(texts::kCliSearchNoneAgain));
  return kExitUnreachable;
}
