// The password dialog: the system's dialog class and its keyboard (Tab, Enter on the default
// button, Escape on the cancel one), with controls placed by the window's rules: edges at 96 dpi
// scaled to the window's dpi, and every text measured in the font it is drawn in, so that no
// caption is cut at any dpi. Main thread.
#include "frontend/win32/password_dialog.h"

#include <algorithm>
#include <array>

#include "app/texts.h"
#include "frontend/win32/win32_system.h"

namespace {

constexpr int kFieldId = 200;
constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// At 96 dpi: the margin, the room between rows and between the buttons, the smallest sizes of
// the field and the buttons, and what a button leaves around its caption.
constexpr int kMargin = 11, kRowGap = 6, kButtonGap = 6, kFieldHeight = 21, kButtonWidth = 75, kButtonHeight = 23,
              kButtonPadX = 16, kButtonPadY = 8, kContentWidth = 260;

struct TDialogState {
  HINSTANCE Instance;
  int Dpi;
  HFONT Font;
  std::wstring Question;
  HWND* Open;
  std::optional<std::u16string> Typed;
};

SIZE Extent(HDC Dc, std::wstring_view Text) {
  SIZE size{};
  GetTextExtentPoint32W(Dc, Text.data(), int(Text.size()), &size);
  return size;
}

HWND Make(HWND Dialog, HINSTANCE Instance, const wchar_t* Class, std::wstring_view Text, DWORD Style, DWORD ExStyle,
          int Id, const RECT& Where, HFONT Font) {
  const HWND control = CreateWindowExW(ExStyle, Class, std::wstring(Text).c_str(), WS_CHILD | WS_VISIBLE | Style,
                                       Where.left, Where.top, Where.right - Where.left, Where.bottom - Where.top, Dialog,
                                       reinterpret_cast<HMENU>(INT_PTR(Id)), Instance, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  return control;
}

// Places every control, sizes the dialog round them and centres it on its owner.
void LayOut(HWND Dialog, const TDialogState& State) {
  const auto s = [&](int Value) { return Scale(Value, State.Dpi); };
  const std::wstring label = Wide(texts::kPasswordAskLabel), ok = Wide(texts::kPasswordAskOk),
                     cancel = Wide(texts::kPasswordAskCancel);
  const HDC dc = GetDC(Dialog);
  const HGDIOBJ old = SelectObject(dc, State.Font);
  const SIZE question = Extent(dc, State.Question), prompt = Extent(dc, label);
  const SIZE okText = Extent(dc, ok), cancelText = Extent(dc, cancel);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Dialog, dc);

  const int buttonWidth = std::max({s(kButtonWidth), int(okText.cx) + s(kButtonPadX), int(cancelText.cx) + s(kButtonPadX)});
  const int buttonHeight = std::max(s(kButtonHeight), int(okText.cy) + s(kButtonPadY));
  const int fieldHeight = std::max(s(kFieldHeight), int(metrics.tmHeight) + s(8));
  const int width = std::max({s(kContentWidth), int(question.cx), int(prompt.cx), 2 * buttonWidth + s(kButtonGap)});
  const int left = s(kMargin);
  int top = s(kMargin);
  const RECT questionAt{left, top, left + question.cx, top + question.cy};
  top += question.cy + s(kRowGap);
  const RECT promptAt{left, top, left + prompt.cx, top + prompt.cy};
  top += prompt.cy + s(kRowGap) / 2;
  const RECT fieldAt{left, top, left + width, top + fieldHeight};
  top += fieldHeight + s(kMargin);
  const int cancelLeft = left + width - buttonWidth, okLeft = cancelLeft - s(kButtonGap) - buttonWidth;
  const RECT okAt{okLeft, top, okLeft + buttonWidth, top + buttonHeight};
  const RECT cancelAt{cancelLeft, top, cancelLeft + buttonWidth, top + buttonHeight};
  top += buttonHeight + s(kMargin);

  // Created in their tab order: the dialog keys walk them so.
  Make(Dialog, State.Instance, L"STATIC", State.Question, SS_LEFT | SS_NOPREFIX, 0, -1, questionAt, State.Font);
  Make(Dialog, State.Instance, L"STATIC", label, SS_LEFT | SS_NOPREFIX, 0, -1, promptAt, State.Font);
  const HWND field = Make(Dialog, State.Instance, L"EDIT", L"", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL | ES_LEFT,
                          WS_EX_CLIENTEDGE, kFieldId, fieldAt, State.Font);
  Make(Dialog, State.Instance, L"BUTTON", ok, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, okAt, State.Font);
  Make(Dialog, State.Instance, L"BUTTON", cancel, WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, cancelAt, State.Font);
  SendMessageW(Dialog, DM_SETDEFID, IDOK, 0);

  static const auto forDpi = User32Call<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT frame{0, 0, width + 2 * left, top};
  const DWORD exStyle = DWORD(GetWindowLongW(Dialog, GWL_EXSTYLE));
  if (!forDpi || !forDpi(&frame, kDialogStyle, FALSE, exStyle, UINT(State.Dpi)))
    AdjustWindowRectEx(&frame, kDialogStyle, FALSE, exStyle);
  RECT owner;
  GetWindowRect(GetWindow(Dialog, GW_OWNER), &owner);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  SetWindowPos(Dialog, nullptr, owner.left + (owner.right - owner.left - w) / 2, owner.top + (owner.bottom - owner.top - h) / 2,
               w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  // The client area is checked as the window's is: the frame this system draws may differ.
  RECT got;
  GetClientRect(Dialog, &got);
  if (got.right != width + 2 * left || got.bottom != top)
    SetWindowPos(Dialog, nullptr, 0, 0, w + width + 2 * left - got.right, h + top - got.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(field);
}

INT_PTR CALLBACK DialogProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  auto* state = reinterpret_cast<TDialogState*>(GetWindowLongPtrW(Dialog, DWLP_USER));
  switch (Message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<TDialogState*>(L);
      SetWindowLongPtrW(Dialog, DWLP_USER, L);
      *state->Open = Dialog;
      SetWindowTextW(Dialog, Wide(texts::kPasswordAskCaption).c_str());
      SendMessageW(Dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state->Font), FALSE);
      LayOut(Dialog, *state);
      return FALSE;  // the focus is set: in the field
    case WM_COMMAND:
      if (LOWORD(W) == IDOK) {
        const HWND field = GetDlgItem(Dialog, kFieldId);
        std::wstring text(std::size_t(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(std::size_t(GetWindowTextW(field, text.data(), int(text.size()))));
        state->Typed = std::u16string(text.begin(), text.end());
        SetWindowTextW(field, L"");  // nothing of it stays in the control
        EndDialog(Dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(W) == IDCANCEL) {
        EndDialog(Dialog, IDCANCEL);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      if (state) *state->Open = nullptr;
      break;
  }
  return FALSE;
}

// An empty template: the dialog class, the frame and the modal loop are the system's, and the
// controls are made at WM_INITDIALOG, placed for the dpi. A DLGTEMPLATE, then no menu, the
// default class and no title, each a WORD; DWORD-aligned.
struct alignas(4) TEmptyTemplate {
  DLGTEMPLATE Head{kDialogStyle, 0, 0, 0, 0, 0, 0};
  std::array<WORD, 3> Tail{0, 0, 0};
};

}  // namespace

std::optional<std::u16string> RunPasswordDialog(HINSTANCE Instance, HWND Owner, int Dpi, HFONT Font,
                                                std::wstring_view Question, HWND& Open) {
  static const TEmptyTemplate empty;
  TDialogState state{Instance, Dpi, Font, std::wstring(Question), &Open, std::nullopt};
  const INT_PTR result = DialogBoxIndirectParamW(Instance, &empty.Head, Owner, DialogProc, reinterpret_cast<LPARAM>(&state));
  Open = nullptr;
  if (result != IDOK) return std::nullopt;
  return std::move(state.Typed);
}
