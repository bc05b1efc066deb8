// The window's stored layout, kept as data the way a form designer stores it: every control with
// its geometry at 96 dpi, text, tab order, and the handler bound to each event. Both front ends
// build the window from this table alone. Read-only; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

class TForm1;
class TComponent;

// The window's and its controls' names, spelled here alone: the table uses them, and so does
// everything else that reaches a control by its name.
namespace layout {
inline constexpr std::string_view kForm1 = "Form1";
inline constexpr std::string_view kStatusBar1 = "StatusBar1";
inline constexpr std::string_view kPanel1 = "Panel1";
inline constexpr std::string_view kMemo1 = "Memo1";
inline constexpr std::string_view kImage1 = "Image1";
inline constexpr std::string_view kLabel1 = "Label1";
inline constexpr std::string_view kEdit1 = "Edit1";
inline constexpr std::string_view kBitBtn1 = "BitBtn1";
inline constexpr std::string_view kBitBtn2 = "BitBtn2";
}  // namespace layout

enum class TControlKind { StatusBar, Panel, Memo, Button, Edit, Label, Image };

using TFormHandler = void (TForm1::*)(TComponent& Sender);

struct TControlDef {
  std::string_view Name;
  TControlKind Kind;
  std::string_view Parent;  // empty: the window itself
  int Left, Top, Width, Height;
  std::string_view Text;    // CP1251 bytes
  int TabOrder;             // within the parent; kNoTabStop when the control takes no focus
  TFormHandler OnClick;     // the button's click handler, or nullptr
};

inline constexpr int kNoTabStop = -1;

struct TFormDef {
  std::string_view Name;
  std::string_view Caption;  // CP1251 bytes
  int ClientWidth, ClientHeight;
  std::string_view FontName;
  int FontHeight;            // character height in pixels at 96 dpi
  int MemoCharset;           // the memo's font character set: Windows' Cyrillic set
  TFormHandler OnCreate;
  TFormHandler OnClose;
  std::span<const TControlDef> Controls;  // in creation order; parents before their children
};

extern const TFormDef kForm1Layout;

// A label is sized to its text, in whatever face and at whatever dpi it is drawn: its stored
// width is what the text took in the layout's face at 96 dpi, and its left edge stays put.
constexpr bool SizedToText(const TControlDef& control) { return control.Kind == TControlKind::Label; }

// The control of that name, or nullptr.
const TControlDef* FindControl(std::string_view name);
// The index in kForm1Layout.Controls of the control of that name, or Controls.size(): how a front
// end finds its native control for a name, kept in the layout's order.
std::size_t ControlIndex(std::string_view name);

// The control's rectangle in the window's client area, at 96 dpi: its own, moved by its parents'.
struct TRect { int Left, Top, Width, Height; };
TRect WindowRect(const TControlDef& control);
