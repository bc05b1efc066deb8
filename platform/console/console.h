// The console program's ties to the system: its standard streams, the state a process started
// from a shell or a scheduler may be in, and the interrupts (signals, the Windows console's
// events). One implementation per system; the program's logic stays in frontend/cli.
#pragma once

#include <string_view>

namespace console {

// The line end of the system's text: what a pipe's reader and a file expect.
#ifdef _WIN32
inline constexpr std::u16string_view kLineEnd = u"\r\n";
#else
inline constexpr std::u16string_view kLineEnd = u"\n";
#endif

enum class TStream { Out, Errors };

// How a write ended: ReaderGone is a pipe whose reader went away (POSIX EPIPE, SIGPIPE being
// ignored; Windows ERROR_NO_DATA or ERROR_BROKEN_PIPE, under Wine ERROR_PIPE_NOT_CONNECTED),
// Failed any other failure (a full disk, a bad descriptor).
enum class TWritten { Yes, ReaderGone, Failed };

// Writes Text (its line end included) to standard output or standard error, blocking: to a
// Windows console through its wide API, so that Cyrillic reads right whatever its code page,
// else as UTF-8 bytes. A standard handle that Windows reports as missing is no output at all, and
// the text counts as written. Any one thread at a time.
TWritten Write(TStream Stream, std::u16string_view Text);

// Whether the stream is a pipe whose reader went away (`--find | head -n 1` once head has its
// line), without writing to it. POSIX only; false on Windows (there the next write tells) and for
// anything but such a pipe.
bool ReaderGone(TStream Stream);

// First thing in main, before any file is opened or thread started. POSIX: a descriptor 0, 1 or
// 2 left closed by the caller is opened on the null device, a write to a pipe whose reader went
// away fails instead of ending the program, and SIGINT and SIGTERM are blocked in this thread and
// every thread it starts. Windows: nothing.
void PrepareProcess();

// Main thread, once it is marked and after PrepareProcess: every interrupt from now on calls
// OnInterrupt on a thread that is not the main one: Terminate false for Ctrl+C (SIGINT), true
// for SIGTERM, and on Windows for Ctrl+Break and the console window's close. Windows ends the
// process as soon as the close's handler returns, so that handler waits for RunEnded (the system
// grants a few seconds, enough for a restart under way to finish).
void TakeInterrupts(void (*OnInterrupt)(bool Terminate));

// Main thread: the run is over and its status known.
void RunEnded();

}  // namespace console
