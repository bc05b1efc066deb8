// ndas-restart-cli: one restart session per player address, all at once on the main thread,
// each through its own TForm1 exactly as a press of the window's start button runs it. Log
// entries go out as lines; the exit status says how the players fared. Main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/unit1.h"
#include "frontend/cli/cli_output.h"
#include "frontend/cli/exit_status.h"

// Args: the command line without the program's name, as UTF-8. Lines go to Out, usage errors and
// notices to Errors. Adjust, when given, changes the settings every player's session gets once
// they have been read (tests shorten the limits there). MarkMainThread must have been called.
int RunCli(const std::vector<std::string>& Args, TCliOutput& Out, TCliOutput& Errors,
           const std::function<void(TForm1Settings&)>& Adjust = {});

// Any thread but the main one: an interrupt of the running RunCli, with the status it ends with
// (kExitInterrupted or kExitTerminated). Before any player's script has begun the run ends at once;
// once one has, the first interrupt lets every begun restart finish and ends the others, and a
// second ends the run at once. Waits until the main thread has taken it.
void InterruptCli(int Status);
