// The Win32 window of Form1: builds the native window and its controls from the stored layout,
// implements the window operations TForm1 uses, and owns the TForm1. Main thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/win32/font_choice.h"
#include "platform/ui/form_view.h"

class TForm1;
struct TForm1Settings;

class TWin32Form final : public TFormView {
 public:
  // Creates the window, hidden and centred on the desktop, with every control of the layout,
  // then runs FormCreate. The resources (icon, logo) are looked up in `Instance`.
  TWin32Form(HINSTANCE Instance, TForm1Settings Settings);
  // Closes the window through the one close path if it is still open.
  ~TWin32Form() override;
  TWin32Form(const TWin32Form&) = delete;
  TWin32Form& operator=(const TWin32Form&) = delete;

  // Shows the window and puts the focus on the start button.
  void Show(int ShowCommand);

  // The top-level window; nullptr once it is destroyed.
  HWND Handle() const { return Window_; }
  // The native control realising the layout's control of that name, or nullptr.
  HWND Control(std::string_view Name) const;
  TForm1& Form() { return *Form_; }
  // The dots per inch the window is laid out for.
  int Dpi() const { return Dpi_; }

  void AppendLog(std::string_view Memo, TLogKind Kind, std::string_view bytes) override;
  std::string Text(std::string_view Edit) const override;
  void SetText(std::string_view Edit, std::string_view bytes) override;
  void SetEnabled(std::string_view Control, bool enabled) override;
  void SetBusyCursor(bool busy) override;
  void CloseWindow() override;
  bool AsksForPassword() const override { return true; }
  void AskPassword(std::string_view Question, TPasswordAnswer Answer) override;
  // The password dialog while it is open, or nullptr.
  HWND PasswordDialog() const { return PasswordDialog_; }

 private:
  static LRESULT CALLBACK FormProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  static LRESULT CALLBACK PanelProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT OnMessage(HWND Window, UINT Message, WPARAM W, LPARAM L);

  void CreateControls();
  void PutInTabOrder();
  // Sizes the window (keeping its top-left corner), places every control, and remakes the fonts
  // and the logo for `Dpi`.
  void LayOut(int Dpi);
  // The controls as LayOut placed them, for the font choice to measure in.
  TPlacedForm Placement() const { return {Window_, Controls_, Placed_, Dpi_}; }
  void Centre();
  void OnClick(HWND Control);
  void DrawImage(const DRAWITEMSTRUCT& Item);
  void UpdateCursorNow();
  void RunPasswordQuestion();

  HINSTANCE Instance_;
  HWND Window_ = nullptr;
  std::vector<HWND> Controls_;  // one per layout control, in the layout's order
  std::vector<RECT> Placed_;    // each control's layout rectangle at Dpi_, in its parent's client area
  HWND Memo_ = nullptr, Image_ = nullptr;
  HWND Focus_ = nullptr;        // the control to give the focus back to on activation
  HFONT Font_ = nullptr, MemoFont_ = nullptr;
  HICON Logo_ = nullptr;
  int Dpi_ = 96;
  std::vector<bool> HasEntries_;  // per layout control: a log view with an entry breaks the line before the next
  bool Busy_ = false;
  bool Closing_ = false;
  // The question waits for the window's loop, then the dialog for the user.
  std::wstring Question_;
  TPasswordAnswer Answer_;
  HWND PasswordDialog_ = nullptr;
  std::unique_ptr<TForm1> Form_;
};
