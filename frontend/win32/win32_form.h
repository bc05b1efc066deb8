// The Win32 window of Form1: builds the native window and its controls from the stored layout,
// implements the window operations TForm1 uses, and owns the TForm1. Main thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

  void AppendLog(std::string_view bytes) override;
  std::string AddressText() const override;
  void SetAddressText(std::string_view bytes) override;
  void SetStartEnabled(bool enabled) override;
  void SetBusyCursor(bool busy) override;
  void CloseWindow() override;

 private:
  static LRESULT CALLBACK FormProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  static LRESULT CALLBACK PanelProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT OnMessage(HWND Window, UINT Message, WPARAM W, LPARAM L);

  void CreateControls();
  void PutInTabOrder();
  // Sizes the window (keeping its top-left corner), places every control, and remakes the fonts
  // and the logo for `Dpi`.
  void LayOut(int Dpi);
  // Makes Font_ and MemoFont_ for Dpi_, in the placed controls: for each the best face this
  // system has in which its texts fit and are drawn whole, as large as fits up to the layout's
  // height.
  void ChooseFonts();
  // Whether every caption fits its control in `Font`; whether the log's separator fits one line.
  bool CaptionsFit(HFONT Font) const;
  bool LogFits(HFONT Font) const;
  // The label of layout index `Index` sized to its text in `Font`, in its parent's client area.
  RECT LabelRect(std::size_t Index, HFONT Font) const;
  void Centre();
  void OnClick(HWND Control);
  void DrawImage(const DRAWITEMSTRUCT& Item);
  void UpdateCursorNow();

  HINSTANCE Instance_;
  HWND Window_ = nullptr;
  std::vector<HWND> Controls_;  // one per layout control, in the layout's order
  std::vector<RECT> Placed_;    // each control's layout rectangle at Dpi_, in its parent's client area
  HWND Memo_ = nullptr, Image_ = nullptr, Start_ = nullptr;
  HWND Focus_ = nullptr;        // the control to give the focus back to on activation
  HFONT Font_ = nullptr, MemoFont_ = nullptr;
  HICON Logo_ = nullptr;
  int Dpi_ = 96;
  bool LogEmpty_ = true;        // no entry appended yet: the next one needs no line break
  bool Busy_ = false;
  bool Closing_ = false;
  std::unique_ptr<TForm1> Form_;
};
