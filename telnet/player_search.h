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

// A connect on a LAN is answered in a few milliseconds, the neighbour lookup before it included;
// a second is room for a busy Wi-Fi link, and an address that gives no answer by then holds no
// player. It is the whole search's wait for the addresses where nobody is.
inline constexpr int kSearchConnectLimitMs = 1000;
// An embedded telnetd starts a login program for each connection before its prompt shows; two
// seconds from the connect is room for a slow one, as the session's own connect limit is.
inline constexpr int kSearchPromptLimitMs = 2000;
struct TSearchLimits {
  int ConnectMs = kSearchConnectLimitMs;
  int PromptMs = kSearchPromptLimitMs;
};

// One player: its address (host order) and its prompt's line as it sent it ("(none) login:"),
// blanks and control bytes around it cut off.
struct TFoundPlayer {
  std::uint32_t Address = 0;
  std::string Prompt;

  bool operator==(const TFoundPlayer&) const = default;
};

// The text's line that holds the login prompt, trimmed, when it shows; else nothing.
std::optional<std::string> PromptLine(std::string_view Text);

// Searches Networks on Port on the calling thread: the players in address order. Ends early,
// with what it found so far, when Prober is cancelled.
std::vector<TFoundPlayer> SearchPlayers(const std::vector<TIPv4Network>& Networks, std::uint16_t Port,
                                        TSearchLimits Limits, net::TProber& Prober);

class TPlayerSearch {
 public:
  using TFinished = std::function<void(std::vector<TFoundPlayer> Players)>;

  // Main thread: starts the search of Networks on a thread of its own. OnFinished runs on the
  // main thread with the players once the search is over, unless it was cancelled first.
  // Throws ENetSocketError or std::system_error when it cannot start.
  TPlayerSearch(std::vector<TIPv4Network> Networks, TSearchLimits Limits, TFinished OnFinished,
                std::uint16_t Port = std::uint16_t(kTelnetPort));
  // Main thread: cancels and waits for the thread's end, which is at once; OnFinished is not
  // called afterwards.
  ~TPlayerSearch();
  TPlayerSearch(const TPlayerSearch&) = delete;
  TPlayerSearch& operator=(const TPlayerSearch&) = delete;

 private:
  void Run(std::vector<TIPv4Network> Networks, TSearchLimits Limits, std::uint16_t Port);

  TFinished OnFinished_;     // main thread
  net::TProber Prober_;      // its Cancel from the main thread, its Run on the search's
  std::atomic<bool> Ended_{false};  // set by the search thread as its last act
  std::thread Thread_;
};
