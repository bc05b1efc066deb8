// What the player's telnetd shows and how we introduce ourselves to it: one place for the
// restart session (app/unit1.cpp) and the search (player_search.cpp). Read-only; any thread.
#pragma once

#include <string_view>

// The login prompt: "Login:" and "login:" alike.
inline constexpr std::string_view kLoginPrompt = "ogin:";
// The terminal type given to the player's TERMINAL-TYPE question.
inline constexpr std::string_view kTerminalType = "VT100";
