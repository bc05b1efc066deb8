// The search for players on this computer's networks: every address tried on port 23 at once,
// an address counted only when its login prompt shows. It answers Telnet negotiation and nothing
// else: no name, no password, no command reaches any host. TPlayerSearch runs it on a thread of
// its own and hands the result to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/local_networks.h"
#include "platform/net/prober.h"
#include "telnet/telnet.h"

// The connect's timing. On a LAN a connect is answered in a few milliseconds, the neighbour
// lookup before it included; the kernel resends a lost SYN only after its initial
// retransmission timeout of 1 s (RFC 6298), which is the whole window, so one lost SYN or
// SYN-ACK would lose the player. An address that has sent nothing after 300 ms (far beyond any
// LAN's round trip and a sleepy Wi-Fi station's wake-up) gets a fresh connect of its own, and
// again after 600 ms: three chances in the window instead of one, each on a new socket whose
// SYN goes out at once. That holds for an accepted connect that stays quiet too: when the
// handshake's last ACK is lost, the player has not accepted at its end and would stay silent
// until it resends its SYN-ACK after 1 s, while a fresh connect reaches it at once. New connects start only within the 1 s window; an answer to any of them up to
// 400 ms after it still counts: the kernel's own resent SYN at 1 s answered on a LAN, and a
// first SYN behind a path of 500 ms each way (its answer comes after about 1.05 s, 1.25 s with
// a quarter of jitter). A clean LAN's search is then over in 1.4 s.
inline constexpr int kSearchConnectLimitMs = 1000;
inline constexpr int kSearchFirstRetryMs = 300;
inline constexpr int kSearchSecondRetryMs = 600;
inline constexpr int kSearchLateAnswerMs = 400;
// The wait for the login prompt after an accept. The player negotiates about three round trips
// before its prompt; four of the connect's round trips leave room for its jitter. On a LAN the
// floor rules: 1.2 s covers a lost segment or two of the negotiation, and it lets a host that
// accepts and never speaks go before the connect window's late answers are over, so it holds
// no search longer than that (its later accepts wait no longer than its first). A host that
// speaks gets the same wait again from its first bytes, for the losses of its negotiation. The
// ceiling bounds a search behind a path of seconds.
inline constexpr int kSearchPromptFloorMs = 1200;
inline constexpr int kSearchPromptRtts = 4;
inline constexpr int kSearchPromptCeilingMs = 6000;
struct TSearchLimits {
  int ConnectMs = kSearchConnectLimitMs;
  int FirstRetryMs = kSearchFirstRetryMs;
  int SecondRetryMs = kSearchSecondRetryMs;
  int LateMs = kSearchLateAnswerMs;
  int PromptFloorMs = kSearchPromptFloorMs;
  int PromptRtts = kSearchPromptRtts;
  int PromptCeilingMs = kSearchPromptCeilingMs;
};

// One address that answered the search with a login prompt: the address (host order) and the
// prompt's line as the user is shown it ("(none) login:"): blanks, control bytes and whole
// escape sequences around it cut off, a long line cut to its end, and every control byte inside
// it written as a visible code ("\x1B", a tab "\x09"), so that neither a window nor a script
// that cuts --find's tab-separated lines sees it raw.
struct TSearchHit {
  std::uint32_t Address = 0;
  std::string Prompt;

  bool operator==(const TSearchHit&) const = default;
};

// When the text ends in a login prompt by the session's rule (EndsWithLoginPrompt), its last
// line up to the prompt, without what a terminal shows as nothing at its start (blanks, control
// bytes, whole escape sequences: WithoutInvisibleStart, as the session's log drops them); else
// nothing.
std::optional<std::string> PromptLine(std::string_view Text);
// A prompt line as TSearchHit holds it: at most kShownPromptBytes of its end, "..." before
// them when cut, control bytes as visible codes.
inline constexpr std::size_t kShownPromptBytes = 60;
std::string ShownPrompt(std::string_view Line);

// What a search tells while it runs, at every level: each player the moment its prompt shows,
// once, and once, at the start, that the descriptor limit makes it go in turns (slower).
// SearchPlayers calls them on the search's thread; TPlayerSearch and TPlayerFinder on the main
// thread.
struct TSearchEvents {
  std::function<void(const TSearchHit&)> Found;
  std::function<void()> InTurns;
};

// Searches Networks on Port on the calling thread: the players in address order, each address
// once however the networks overlap, never one of this computer's own. Ends early, with what
// it found so far, when Prober is cancelled; throws when the system's wait fails.
std::vector<TSearchHit> SearchPlayers(const std::vector<TIPv4Network>& Networks, std::uint16_t Port,
                                        TSearchLimits Limits, net::TProber& Prober, const TSearchEvents& Events = {});
using TSearchRun = std::function<std::vector<TSearchHit>(const std::vector<TIPv4Network>& Networks,
                                                            std::uint16_t Port, TSearchLimits Limits,
                                                            net::TProber& Prober, const TSearchEvents& Events)>;

class TPlayerSearch {
 public:
  // The verdict alone: Failed when the search itself broke down (an exception on its thread).
  // Every player was told before it, once (Progress.Found).
  using TFinished = std::function<void(bool Failed)>;

  // Main thread: starts the search of Networks on a thread of its own. OnFinished runs on the
  // main thread once the search is over, whichever way, unless it was cancelled first; Progress's
  // calls before it, the search waiting for each. Progress.Found tells each player once: a player
  // that Search returned without telling it is told before OnFinished. Search replaces
  // SearchPlayers (tests). Throws ENetSocketError or std::system_error when it cannot start.
  TPlayerSearch(std::vector<TIPv4Network> Networks, TSearchLimits Limits, TFinished OnFinished,
                std::uint16_t Port = std::uint16_t(kTelnetPort), TSearchRun Search = {}, TSearchEvents Progress = {});
  // Main thread: cancels and waits for the thread's end, which is at once; OnFinished and
  // Progress are not called afterwards.
  ~TPlayerSearch();
  TPlayerSearch(const TPlayerSearch&) = delete;
  TPlayerSearch& operator=(const TPlayerSearch&) = delete;

 private:
  void Run(std::vector<TIPv4Network> Networks, TSearchLimits Limits, std::uint16_t Port);

  TFinished OnFinished_;     // main thread
  TSearchEvents Progress_;   // main thread
  TSearchRun Search_;        // the search's thread
  net::TProber Prober_;      // its Cancel from the main thread, its Run on the search's
  std::atomic<bool> Ended_{false};  // set by the search thread as its last act
  std::thread Thread_;
};
