// The stored layout of Form1: one table, realised by every front end.
#include "app/layout.h"

#include <array>

#include "app/texts.h"
#include "app/unit1.h"

namespace {

using K = TControlKind;

constexpr std::array<TControlDef, 8> kControls{{
    // Name        Kind          Parent    Left Top  W    H    Text                    Tab  OnClick
    {"StatusBar1", K::StatusBar, "",       0,   172, 614, 19,  "",                    kNoTabStop, nullptr},
    {"Panel1",     K::Panel,     "",       486, 0,   128, 172, "",                    1, nullptr},
    {"Memo1",      K::Memo,      "",       0,   0,   486, 172, "",                    2, nullptr},
    {"Image1",     K::Image,     "Panel1", 24,  8,   81,  49,  "",                    kNoTabStop, nullptr},
    {"Label1",     K::Label,     "Panel1", 24,  64,  82,  13,  texts::kAddressLabel,  kNoTabStop, nullptr},
    {"Edit1",      K::Edit,      "Panel1", 16,  84,  97,  21,  texts::kDefaultAddress, 2, nullptr},
    {"BitBtn1",    K::Button,    "Panel1", 8,   112, 113, 25,  texts::kStartButton,   0, &TForm1::BitBtn1Click},
    {"BitBtn2",    K::Button,    "Panel1", 8,   144, 113, 25,  texts::kExitButton,    1, &TForm1::BitBtn2Click},
}};

}  // namespace

const TFormDef kForm1Layout{
    .Name = "Form1",
    .Caption = texts::kCaption,
    .ClientWidth = 614,
    .ClientHeight = 191,
    .FontName = "MS Sans Serif",
    .FontHeight = 11,
    .MemoCharset = 204,
    .OnCreate = &TForm1::FormCreate,
    .OnClose = &TForm1::FormClose,
    .Controls = kControls,
};

std::size_t ControlIndex(std::string_view name) {
  const auto& controls = kForm1Layout.Controls;
  std::size_t i = 0;
  while (i < controls.size() && controls[i].Name != name) ++i;
  return i;
}

const TControlDef* FindControl(std::string_view name) {
  const std::size_t i = ControlIndex(name);
  return i < kForm1Layout.Controls.size() ? &kForm1Layout.Controls[i] : nullptr;
}

TRect WindowRect(const TControlDef& control) {
  TRect r{control.Left, control.Top, control.Width, control.Height};
  for (const TControlDef* parent = FindControl(control.Parent); parent; parent = FindControl(parent->Parent)) {
    r.Left += parent->Left;
    r.Top += parent->Top;
  }
  return r;
}
