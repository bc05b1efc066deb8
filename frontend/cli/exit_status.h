// The console program's exit statuses, worst last among the players': any unreachable player wins
// over any unfinished one. Every part of the program that ends a run returns one of these.
#pragma once

inline constexpr int kExitOk = 0;             // what was asked is done: help or version written, players found
inline constexpr int kExitRestarted = 0;      // every player restarted, each proved by its module list
inline constexpr int kExitNotRestarted = 1;   // a session ended without the whole script or proof
inline constexpr int kExitUnreachable = 2;    // a player could not be reached, or none was found
inline constexpr int kExitUsage = 64;         // bad usage, as sysexits' EX_USAGE
inline constexpr int kExitOutputFailed = 74;  // --help, --version, the usage or --find's list went unwritten: EX_IOERR
// An interrupted run ends as a shell reports a program ended by the signal: 128 + its number.
inline constexpr int kExitInterrupted = 130;  // Ctrl+C (SIGINT)
inline constexpr int kExitTerminated = 143;   // SIGTERM; on Windows Ctrl+Break and the console's close
