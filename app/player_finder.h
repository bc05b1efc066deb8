// The search for players as every front end runs it: the networks chosen from this computer's
// interfaces, the search started on them, and the lines that say what is searched and what was
// not found. The window runs it after a failed connect, the console program on --find, so the
// front ends reach the search through here and never the telnet or network layers. Main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/local_address.h"
#include "telnet/player_search.h"

// What a search takes: its limits, the interfaces whose networks it covers, and its run (empty:
// SearchPlayers; tests put their own in its place). No name, password or command: the search
// sends none, and its types hold none.
struct TSearchPlan {
  TSearchLimits Limits;
  std::vector<TIPv4Interface> Interfaces;
  TSearchRun Run;
};

// A found player's address as the log and --find list it: "192.0.2.77".
std::string ShownAddress(const TSearchHit& Player);

// Program start, before any thread: the process may hold as many descriptors as the system lets
// it (its soft limit raised to the hard one), as a search holds a socket per address.
void PrepareForSearch();

class TPlayerFinder {
 public:
  // The verdict alone: Failed when the search itself broke down. The players were told one by
  // one before it (TSearchEvents::Found), each once.
  using TFinished = std::function<void(bool Failed)>;

  // Chooses the networks of Plan.Interfaces; nothing is dialled before Start.
  explicit TPlayerFinder(TSearchPlan Plan);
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
  // over, whichever way, unless it was stopped first, Progress's calls before it: each player
  // the moment its prompt shows, and once, at the start, that the system's limit on open files
  // makes it slower (texts::kSearchInTurns). Throws when it cannot start.
  void Start(TFinished OnFinished, TSearchEvents Progress = {});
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

// The window's search after a failed connect, as its log tells it: what is searched, each player
// the moment it answers, and the verdict; the one player found goes into the address field unless
// the user changed the field meanwhile. The window lends it what it needs, the password none:
// the player's text comes back shown by the window's own rule. Main thread.
class TWindowSearch {
 public:
  struct TWindow {
    std::function<void(std::string_view Line)> Log;          // a notice in the log
    std::function<std::string(std::string_view Text)> Shown;  // the player's text as the log shows it
    std::function<std::string()> Field;                       // the address field's text
    std::function<void(std::string_view Address)> SetField;
    std::function<void()> Ended;  // after the verdict's lines: the window is idle again
    std::string SettingsFile;  // where the address is kept; empty: unknown
  };

  TWindowSearch(TSearchPlan Plan, TWindow Window);

  // Starts the search and logs what it covers; false, with nothing logged, when there is no
  // network to search (loopback only) or the search cannot start: the failed connect's lines
  // then stand alone. Destroying it ends the search, with no word after.
  bool Start();

 private:
  void Found(const TSearchHit& Player);
  void Finished(bool Failed);

  TWindow Window_;
  std::string FieldBefore_;  // at the start: a field the user changed meanwhile is theirs
  std::size_t Players_ = 0;  // told so far, each once
  std::optional<TSearchHit> First_;
  TPlayerFinder Finder_;
};
