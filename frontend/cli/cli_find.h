// ndas-restart-cli --find: the search for players on this computer's networks, one line per
// player on standard output (address, tab, prompt) the moment it answers, its progress and its
// verdict on standard error. Main thread; InterruptFind is called there too.
#pragma once

#include "app/player_finder.h"
#include "frontend/cli/cli_output.h"
#include "frontend/cli/exit_status.h"

// Searches the networks of Plan.Interfaces within Plan.Limits.
// Returns kExitOk when it found a player (also when the reader of its lines went away after
// one, which ends the search at once and is said nowhere), kExitUnreachable when it found none or
// there is no network to search, kExitOutputFailed when its list could not be written otherwise,
// or the interrupt's status.
int RunFind(TSearchPlan Plan, TCliOutput& Out, TCliOutput& Errors);

// Main thread: ends a RunFind under way at once with Status; nothing when none runs.
void InterruptFind(int Status);
