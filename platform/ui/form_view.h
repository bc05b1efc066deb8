// The seam between the window logic (TForm1) and a window toolkit. A front end realises the
// stored layout and implements these operations; all of them run on the main thread only.
// Every operation on a control names it as the stored layout does ("Memo1", "Edit1",
// "BitBtn1"); a name the window has no such control for does nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a log entry is to the session that wrote it. A window shows every kind alike; a front end
// that shows less (the console's quiet mode) picks entries by kind, never by their words.
enum class TLogKind {
  Notice,      // the program's own line that none of the kinds below is: banner, search, retry
  PlayerText,  // the player's words, as the session read them
  Answer,      // the player's words with what the session answered them
  Outcome,     // how a press ended
  Reason,      // why it ended so: next to its outcome, before or after it
  Advice,      // what the user is to do about the outcome just before it
  Separator,   // the line between one press and the next
};

class TFormView {
 public:
  virtual ~TFormView() = default;

  // Appends one entry of the given kind to the log view Memo by logview::DisplayLines and
  // scrolls it into view.
  virtual void AppendLog(std::string_view Memo, TLogKind Kind, std::string_view bytes) = 0;

  // The current text of the edit field Edit, as CP1251 bytes, untrimmed; empty for no such field.
  virtual std::string Text(std::string_view Edit) const = 0;

  // Replaces the text of the edit field Edit with bytes (CP1251).
  virtual void SetText(std::string_view Edit, std::string_view bytes) = 0;

  // Enables or disables Control; a disabled button takes no clicks.
  virtual void SetEnabled(std::string_view Control, bool enabled) = 0;

  // The window's own cursor: the busy cursor or the default one.
  virtual void SetBusyCursor(bool busy) = 0;

  // Asks the window to close; every way of closing then runs the same close path.
  virtual void CloseWindow() = 0;

  // The answer to AskPassword: the password as typed, or nothing for a cancel.
  using TPasswordAnswer = std::function<void(std::optional<std::u16string> Typed)>;

  // Whether this front end asks the user for a password the player refused. The windows do; the
  // console program, a tool for scripts, never asks, and its sessions end at a refusal.
  virtual bool AsksForPassword() const { return false; }

  // Opens the window's own modal password dialog: Question (CP1251) says what happened, a masked
  // field holds the focus, the default button takes Enter and the cancel button Escape. Answer
  // runs once, later, on the main thread from the window's event loop, never inside this call;
  // with nothing when the user cancels or the dialog goes with the window. The typed text goes to
  // Answer alone: never to a log, a file or the clipboard. While it is open the window takes no
  // input. Called only where AsksForPassword holds, so a front end that asks overrides both.
  virtual void AskPassword(std::string_view /*Question*/, TPasswordAnswer /*Answer*/) {}
};
