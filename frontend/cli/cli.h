// ndas-restart-cli: one restart session per player address, all at once on the main thread,
// each through its own TForm1 exactly as a press of the window's start button runs it. Log
// entries go out as lines; the exit status says how the players fared. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "frontend/cli/cli_output.h"

// The exit statuses, worst last: any unreachable player wins over any unfinished one.
inline constexpr int kExitRestarted = 0;
inline constexpr int kExitNotRestarted = 1;   // a session ended without the whole script or proof
inline constexpr int kExitUnreachable = 2;    // a player could not be reached
inline constexpr int kExitUsage = 64;         // bad usage, as sysexits' EX_USAGE

// Args: the command line without the program's name, as UTF-8. Lines go to Out, usage errors to
// Errors. Adjust, when given, changes the settings every player's session gets once they have
// been read (tests shorten the limits there). MarkMainThread must have been called.
int RunCli(const std::vector<std::string>& Args, TCliOutput& Out, TCliOutput& Errors,
           const std::function<void(TForm1Settings&)>& Adjust = {});
