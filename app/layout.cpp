// The stored layout of Form1: one table, realised by every front end.
#include "app/layout.h"

#include <array>

#include "app/texts.h"
#include "app/unit1.h"

namespace {

using K = TControlKind;
using namespace layout;

constexpr std::array<TControlDef, 8> kControls{{
    // Name      Kind          Parent   Left Top  W    H    Text                    Tab  OnClick
    {kStatusBar1, K::StatusBar, "",      0,   172, 614, 19,  "",                    kNoTabStop, nullptr},
    {kPanel1,     K::Panel,     "",      486, 0,   128, 172, "",                    1, nullptr},
    {kMemo1,      K::Memo,      "",      0,   0,   486, 172, "",                    2, nullptr},
    {kImage1,     K::Image,     kPanel1, 24,  8,   81,  49,  "",                    kNoTabStop, nullptr},
    {kLabel1,     K::Label,     kPanel1, 24,  64,  82,  13,  texts::kAddressLabel,  kNoTabStop, nullptr},
    {kEdit1,      K::Edit,      kPanel1, 16,  84,  97,  21,  texts::kDefaultAddress, 2, nullptr},
    {kBitBtn1,    K::Button,    kPanel1, 8,   112, 113, 25,  texts::kStartButton,   0, &TForm1::BitBtn1Click},
    {kBitBtn2,    K::Button,    kPanel1, 8,   144, 113, 25,  texts::kExitButton,    1, &TForm1::BitBtn2Click},
}};

}  // namespace

const TFormDef kForm1Layout{
    .Name = layout::kForm1,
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
