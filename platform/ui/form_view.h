// The seam between the window logic (TForm1) and a window toolkit. A front end realises the
// stored layout and implements these operations; all of them run on the main thread only.
#pragma once

#include <string>
#include <string_view>

class TFormView {
 public:
  virtual ~TFormView() = default;

  // Appends one entry to the log view (Memo1) by logview::DisplayLines and scrolls it into view.
  virtual void AppendLog(std::string_view bytes) = 0;

  // The current text of the address field (Edit1), as CP1251 bytes, untrimmed.
  virtual std::string AddressText() const = 0;

  // Replaces the address field's text with Bytes (CP1251).
  virtual void SetAddressText(std::string_view bytes) = 0;

  // Enables or disables the start button (BitBtn1); a disabled button takes no clicks.
  virtual void SetStartEnabled(bool enabled) = 0;

  // The window's own cursor: the busy cursor or the default one.
  virtual void SetBusyCursor(bool busy) = 0;

  // Asks the window to close; every way of closing then runs the same close path.
  virtual void CloseWindow() = 0;
};
