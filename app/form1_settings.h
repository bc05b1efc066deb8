// What Form1 takes from outside at start, apart from the window it is shown in: the password,
// the session's limits, the system calls. Values; built on the main thread before the window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session_limits.h"
#include "platform/net/local_address.h"
#include "telnet/player_search.h"

// The password sent when the settings give none.
inline constexpr std::string_view kDefaultPassword = "qxv";

// What the window takes from outside at start: the password, where it came from, and the calls
// that find this computer's address and networks (tests put their own in their place).
struct TForm1Settings {
  std::string Password{kDefaultPassword};
  // The settings file's full path as CP1251 bytes, for the lines that tell the user where the
  // password goes; empty when no such path is known.
  std::string SettingsFile;
  // The file exists but gave no usable Password line, so the default went into Password.
  bool PasswordUnusable = false;
  const TResolverCalls* Resolver = &SystemResolverCalls();
  // How long the lookup of a name and the connect may take together.
  int ConnectLimitMs = kConnectLimitMs;
  // How long a running session waits for the player's next byte, or for the player to take a
  // line, before it gives up.
  int SilenceLimitMs = kSilenceLimitMs;
  // How long after the connect, while the player has said nothing, a fresh connection is dialled
  // beside the first (and again each time this passes, within SilenceLimitMs); 0: never.
  int FirstWordLimitMs = kFirstWordLimitMs;
  // How long a session may run in all.
  int SessionLimitMs = kSessionLimitMs;
  // The lookup and connect run on the telnet client's reader, so that the start button returns
  // at once: several windows on one thread then connect side by side (the console program).
  bool ConnectInBackground = false;
  // The banner at creation, with this computer's address. The console program prints none, so
  // it goes without, and the address is never looked up there; the password line still comes.
  bool ShowBanner = true;
  // After a failed connect the window searches this computer's networks for players (the
  // console program searches on --find instead), within these limits.
  bool SearchAfterFailedConnect = true;
  TSearchLimits Search;
  // The search on its thread: empty, SearchPlayers (tests put one that fails in its place).
  TSearchRun SearchRun;
  // The interfaces whose networks are searched: the system's own, always, so that no list made
  // up for the other lines (tests' Resolver) is ever dialled.
  std::function<std::vector<TIPv4Interface>()> SearchInterfaces = SystemResolverCalls().Interfaces;
  // The address field's starting text from the settings file's Address line (CP1251 bytes);
  // empty: the layout's own. AddressUnusable: the file's last Address line could not be used.
  std::string Address;
  bool AddressUnusable = false;
  // The lines that tell the user to try again say to run the program, not to press the button.
  bool ConsoleWording = false;
};
