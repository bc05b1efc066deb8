// The search for players as every front end runs it: the networks chosen from this computer's
// interfaces, the search started on them, and the lines that say what is searched and what was
// not found. The window runs it after a failed connect, the console program on --find, so the
// front ends reach the search through here and never the telnet or network layers. Main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form1_settings.h"
#include "telnet/player_search.h"

// One player as the log and --find list it: its address as the user reads it ("192.0.2.77") and its prompt's
// line, already made fit to show (TSearchHit's Prompt).
struct TShownPlayer {
  std::string Address;
  std::string Prompt;

  bool operator==(const TShownPlayer&) const = default;
};

// Program start, before any thread: the process may hold as many descriptors as the system lets
// it (its soft limit raised to the hard one), as a search holds a socket per address.
void PrepareForSearch();

class TPlayerFinder {
 public:
  // Failed: the search itself broke down; Players is empty then.
  using TFinished = std::function<void(const std::vector<TShownPlayer>& Players, bool Failed)>;
  // While it runs, on the main thread: each player the moment its prompt shows, and once, at
  // the start, that the system's limit on open files makes it slower (texts::kSearchInTurns).
  struct TProgress {
    std::function<void(const TShownPlayer&)> Found;
    std::function<void()> InTurns;
  };

  // Chooses the networks of Settings.SearchInterfaces (none when it is empty) and takes the
  // search's limits and run from Settings; nothing is dialled before Start.
  explicit TPlayerFinder(const TForm1Settings& Settings);
  // Ends a search under way at once, as Stop does.
  ~TPlayerFinder();
  TPlayerFinder(const TPlayerFinder&) = delete;
  TPlayerFinder& operator=(const TPlayerFinder&) = delete;

  // Whether there is a network to search: with loopback alone there is none.
  bool HasNetworks() const { return !Networks_.empty(); }
  // What is searched, as CP1251 lines: the networks, and when more were left out than are
  // searched, the line that says only some are.
  std::vector<std::string> StartLines() const;
  // Nobody in the networks searched answered as a player.
  std::string NoneLine() const;

  // Starts the search on a thread of its own; OnFinished runs on the main thread once it is
  // over, whichever way, unless it was stopped first, Progress's calls before it. Throws when it
  // cannot start.
  void Start(TFinished OnFinished, TProgress Progress = {});
  // Ends the search under way at once (running the main thread's queued calls meanwhile);
  // OnFinished is not called afterwards. Nothing when none runs.
  void Stop();

 private:
  TSearchLimits Limits_;
  TSearchRun Run_;
  std::size_t LeftOut_ = 0;  // networks that did not fit; set as Networks_ is chosen, so before it
  std::vector<TIPv4Network> Networks_;
  std::string Listed_;       // "192.0.2.0/24, 198.51.100.0/24"
  std::unique_ptr<TPlayerSearch> Search_;
};
