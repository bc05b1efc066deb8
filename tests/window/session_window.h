// What the window-session suite needs of a front end's window: open it, type an address and
// press the start button as a user would, read the log view and the busy state, close it, and
// run its event loop while waiting. Each window's suite links one driver that implements it.
// Main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/unit1.h"

class TSessionWindow {
 public:
  enum class TCursor { Default, Busy, Other };

  virtual ~TSessionWindow() = default;

  // Makes the window with Settings and shows it; the banner is in the log once this returns.
  virtual void Open(TForm1Settings Settings) = 0;
  // Types Address into the address field and presses the start button.
  virtual void PressStart(std::string_view Address) = 0;
  // The log view's lines, first to last; once the window is closed, as they were when it went.
  virtual std::vector<std::u16string> Log() = 0;
  // The start button's state and the cursor the pointer shows over the window; once the window
  // is closed, as they were when it went.
  virtual bool StartEnabled() = 0;
  virtual TCursor Cursor() = 0;
  // Closes the window as the user does: true when it is gone and its event loop has ended.
  virtual bool Close() = 0;
  // Runs the event loop until Done holds or Limit has passed; whether Done held.
  virtual bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) = 0;

  // How the user answers a password dialog: the text typed into its field and Enter, Escape,
  // or the window's close while the dialog is open.
  struct TDialogAnswer {
    enum { Enter, Escape, CloseWindow } Key;
    std::u16string Typed;
  };
  // The answers for the password dialogs to come, the next one for each dialog that opens,
  // given as the user's keys while it is open; and how many dialogs have been answered so far.
  virtual void AnswerPasswordDialogs(std::vector<TDialogAnswer> Answers) = 0;
  virtual std::size_t PasswordDialogsAnswered() = 0;

  // Loopback addresses of this front end's own, apart from every other suite's: host N (1 to 9)
  // for the single sessions, and one for each row of the session-end table.
  virtual std::string Address(int N) const = 0;
  virtual std::string EndAddress(std::size_t Row) const = 0;
};

// The driver of the window this suite is built for.
std::unique_ptr<TSessionWindow> MakeSessionWindow();
