// ndas-restart-cli: one restart session per player address, all at once on the main thread,
// each through its own TForm1 exactly as a press of the window's start button runs it. Log
// entries go out as lines; the exit status says how the players fared. Main thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/unit1.h"
#include "frontend/cli/cli_output.h"

// The exit statuses, worst last: any unreachable player wins over any unfinished one.
inline constexpr int kExitRestarted = 0;
inline constexpr int kExitNotRestarted = 1;   // a session ended without the whole script or proof
inline constexpr int kExitUnreachable = 2;    // a player could not be reached
inline constexpr int kExitUsage = 64;         // bad usage, as sysexits' EX_USAGE
inline constexpr int kExitOutputFailed = 74;  // --help, --version or the usage went unwritten: EX_IOERR
// An interrupted run ends as a shell reports a program ended by the signal: 128 + its number.
inline constexpr int kExitInterrupted = 130;  // Ctrl+C (SIGINT)
inline constexpr int kExitTerminated = 143;   // SIGTERM; on Windows Ctrl+Break and the console's close

// How long the program waits at its end for output that a reader has not taken yet.
inline constexpr std::chrono::milliseconds kOutputDrainLimit{5000};
// How long the main thread waits for a queued call at a time before it looks at its runs again.
inline constexpr std::chrono::milliseconds kPumpSlice{100};

// Text of ASCII bytes alone (an address, the program's name) as the output takes it.
inline std::u16string Ascii(std::string_view Text) { return std::u16string(Text.begin(), Text.end()); }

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
