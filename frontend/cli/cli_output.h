// Where the console program's lines go: standard output as UTF-8, or, on Windows, the console
// itself through its wide API so that Cyrillic reads right whatever the console's code page.
// Lines are handed to one writer thread, so a pipe that nobody reads, a closed pipe or a full
// disk never stalls or ends a session. Line and Flush: main thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/encoding/unicode.h"  // Utf8 and FromUtf8, for the arguments and the output

// How long the program waits at its end for output that a reader has not taken yet.
inline constexpr std::chrono::milliseconds kOutputDrainLimit{5000};
// How long the main thread waits for a queued call at a time before it looks at its runs again,
// and at whether the reader of its output has gone.
inline constexpr std::chrono::milliseconds kPumpSlice{100};

// Text of ASCII bytes alone (an address, the program's name) as the output takes it.
inline std::u16string Ascii(std::string_view Text) { return std::u16string(Text.begin(), Text.end()); }

class TCliOutput {
 public:
  virtual ~TCliOutput() = default;
  // One line of text, without its line end.
  virtual void Line(std::u16string_view Text) = 0;
  // Waits at most Limit until every line given so far is written; whether all of them were.
  virtual bool Flush(std::chrono::milliseconds /*Limit*/) { return true; }
  // Whether nobody reads the lines any longer (a pipe whose reader ended), seen without a write
  // or by one that failed so.
  virtual bool ReaderGone() const { return false; }
  // From now on the lines are a list that a script may cut short (--find's, `| head -n 1`): a
  // reader that goes away is an ordinary end, said nowhere, and any other failure is said as
  // the list's (kCliFindOutputFailed), not the sessions'. Before the first line.
  virtual void CarryList() {}
};

// Standard output (ToErrors: standard error): WriteConsoleW when it is a Windows console, else
// UTF-8 bytes with the platform's line end. A stream that fails takes no more lines; the first
// failure of standard output is said once on standard error (after CarryList: as the list's,
// and not at all for a reader that went away). A standard handle that Windows reports as missing is no output at
// all, and every line to it counts as written.
class TStdOutput : public TCliOutput {
 public:
  explicit TStdOutput(bool ToErrors = false);
  void Line(std::u16string_view Text) override;
  bool Flush(std::chrono::milliseconds Limit) override;
  bool ReaderGone() const override;
  void CarryList() override;

 private:
  int Stream_;
};

