// Form1 as a native Win32 window, built from the stored layout: the controls, their fonts and
// geometry at the window's dpi (the fonts themselves are chosen in font_choice.cpp), the window
// operations and the one close path. Main thread.
#include "frontend/win32/win32_form.h"

#include <commctrl.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <optional>
#include <utility>

#include "app/layout.h"
#include "app/unit1.h"
#include "art/art.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"
#include "platform/ui/log_text.h"
#include "frontend/win32/password_dialog.h"
#include "frontend/win32/resource.h"
#include "frontend/win32/win32_system.h"

namespace {

constexpr wchar_t kFormClass[] = L"NdasRestartForm";
constexpr wchar_t kPanelClass[] = L"NdasRestartPanel";

// Posted by the wake hook: another thread queued a call for the main thread.
constexpr UINT kRunPendingCalls = WM_APP + 1;
// Posted by AskPassword: the dialog opens from the window's loop, not inside the call.
constexpr UINT kAskPassword = WM_APP + 2;

// Control ids start clear of IDOK and IDCANCEL, which the dialog keys send on Enter and Esc.
constexpr int kFirstControlId = 100;
// The layout's control that has the focus when the window is shown.
constexpr std::string_view kStartButton = layout::kBitBtn1;

// Fixed single border with minimise and close; no sizing frame, no maximise box.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

int DpiOf(HWND Window) {
  static const auto forWindow = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (forWindow)
    if (const UINT dpi = forWindow(Window)) return int(dpi);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

RECT FrameFor(SIZE Client, int Dpi) {
  static const auto forDpi = User32Call<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT r{0, 0, Client.cx, Client.cy};
  if (!forDpi || !forDpi(&r, kFormStyle, FALSE, kFormExStyle, UINT(Dpi)))
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
  return r;
}

// A multi-line edit asks for every key, Tab and Esc included; the log view lets the dialog keys
// have those two, so Tab leaves it like any other control and Esc does nothing.
LRESULT CALLBACK MemoKeys(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR) {
  if (Message == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(Window, Message, W, L);
    const auto* msg = reinterpret_cast<const MSG*>(L);
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE))
      code &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return code;
  }
  return DefSubclassProc(Window, Message, W, L);
}

}  // namespace

LRESULT CALLBACK TWin32Form::FormProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto* self = static_cast<TWin32Form*>(reinterpret_cast<const CREATESTRUCTW*>(L)->lpCreateParams);
    self->Window_ = Window;
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  return self ? self->OnMessage(Window, Message, W, L) : DefWindowProcW(Window, Message, W, L);
}

// Panel1 is a plain container with a raised one-pixel bevel; what its controls tell it goes on
// to the window.
LRESULT CALLBACK TWin32Form::PanelProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      return SendMessageW(GetParent(Window), Message, W, L);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(Window, &paint);
      RECT r;
      GetClientRect(Window, &r);
      DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
      EndPaint(Window, &paint);
      return 0;
    }
  }
  return DefWindowProcW(Window, Message, W, L);
}

TWin32Form::TWin32Form(HINSTANCE Instance, TForm1Settings Settings) : Instance_(Instance) {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = FormProc;
  form.hInstance = Instance;
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.hIcon = LoadIconW(Instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
  form.hIconSm = static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  form.lpszClassName = kFormClass;
  RegisterClassExW(&form);  // fails harmlessly when a window of this process registered it before
  WNDCLASSEXW panel = form;
  panel.lpfnWndProc = PanelProc;
  panel.hIcon = panel.hIconSm = nullptr;
  panel.lpszClassName = kPanelClass;
  RegisterClassExW(&panel);

  CreateWindowExW(kFormExStyle, kFormClass, Wide(kForm1Layout.Caption).c_str(), kFormStyle, CW_USEDEFAULT,
                  CW_USEDEFAULT, kForm1Layout.ClientWidth, kForm1Layout.ClientHeight, nullptr, nullptr, Instance,
                  this);
  if (!Window_) throw std::runtime_error("the main window cannot be created");
  CreateControls();
  PutInTabOrder();
  LayOut(DpiOf(Window_));
  Centre();
  // Centring may have moved the window onto a monitor of another dpi.
  if (const int dpi = DpiOf(Window_); dpi != Dpi_) {
    LayOut(dpi);
    Centre();
  }

  mainthread::SetWakeHook([window = Window_] { PostMessageW(window, kRunPendingCalls, 0, 0); });
  Form_ = std::make_unique<TForm1>(*this, std::move(Settings));
  Form_->Created();
}

TWin32Form::~TWin32Form() {
  if (Window_) SendMessageW(Window_, WM_CLOSE, 0, 0);
  if (Window_) DestroyWindow(Window_);
  if (Font_) DeleteObject(Font_);
  if (MemoFont_) DeleteObject(MemoFont_);
  if (Logo_) DestroyIcon(Logo_);
}

void TWin32Form::CreateControls() {
  const auto& defs = kForm1Layout.Controls;
  Controls_.assign(defs.size(), nullptr);
  HasEntries_.assign(defs.size(), false);
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const TControlDef& def = defs[i];
    const std::size_t parentIndex = ControlIndex(def.Parent);
    const HWND parent = parentIndex < defs.size() ? Controls_[parentIndex] : Window_;
    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (def.Kind) {
      case TControlKind::StatusBar:
        // Placed by the layout like every other control, without a size grip.
        cls = STATUSCLASSNAMEW;
        style |= CCS_NORESIZE | CCS_NOPARENTALIGN;
        break;
      case TControlKind::Panel:
        cls = kPanelClass;
        style |= WS_CLIPSIBLINGS;
        exStyle = WS_EX_CONTROLPARENT;  // the dialog keys step into its controls
        break;
      case TControlKind::Memo:
        // Read-only, wrapping (no horizontal scrolling), flat single-line border.
        cls = L"EDIT";
        style |= WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_LEFT;
        break;
      case TControlKind::Button:
        cls = L"BUTTON";
        style |= BS_PUSHBUTTON | BS_TEXT;
        break;
      case TControlKind::Edit:
        cls = L"EDIT";
        style |= ES_AUTOHSCROLL | ES_LEFT;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case TControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case TControlKind::Image:
        style |= SS_OWNERDRAW;
        break;
    }
    if (def.TabOrder != kNoTabStop && def.Kind != TControlKind::Panel) style |= WS_TABSTOP;
    const HWND control =
        CreateWindowExW(exStyle, cls, Wide(def.Text).c_str(), style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(INT_PTR(kFirstControlId + int(i))), Instance_, nullptr);
    if (!control) throw std::runtime_error("a control of the main window cannot be created");
    Controls_[i] = control;
    switch (def.Kind) {
      case TControlKind::Memo:
        Memo_ = control;
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // the log is never cut short
        SetWindowSubclass(control, MemoKeys, 1, 0);
        break;
      case TControlKind::Edit:
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no length limit
        break;
      case TControlKind::Image: Image_ = control; break;
      default: break;
    }
  }
}

void TWin32Form::PutInTabOrder() {
  // The dialog keys walk siblings in z-order, so every parent's controls are stacked in their
  // tab order; sending each in turn to the bottom does that for all parents at once.
  const auto& defs = kForm1Layout.Controls;
  std::vector<std::size_t> order(defs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::erase_if(order, [&](std::size_t i) { return defs[i].TabOrder == kNoTabStop; });
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return defs[a].TabOrder < defs[b].TabOrder; });
  for (std::size_t i : order)
    SetWindowPos(Controls_[i], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWin32Form::LayOut(int Dpi) {
  Dpi_ = Dpi;

  if (Logo_) DestroyIcon(Logo_);
  Logo_ = static_cast<HICON>(LoadImageW(Instance_, MAKEINTRESOURCEW(IDI_LOGO), IMAGE_ICON,
                                        Scale(art::kLogoWidth, Dpi), Scale(art::kLogoHeight, Dpi), 0));

  // The client area is what the layout gives; the frame around it is what this system draws,
  // so the first guess is checked against the result.
  const SIZE client{Scale(kForm1Layout.ClientWidth, Dpi), Scale(kForm1Layout.ClientHeight, Dpi)};
  const RECT frame = FrameFor(client, Dpi);
  SIZE outer{frame.right - frame.left, frame.bottom - frame.top};
  for (int attempt = 0; attempt < 2; ++attempt) {
    SetWindowPos(Window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT got;
    GetClientRect(Window_, &got);
    if (got.right == client.cx && got.bottom == client.cy) break;
    outer.cx += client.cx - got.right;
    outer.cy += client.cy - got.bottom;
  }

  // Edges are scaled rather than sizes, so controls that touch at 96 dpi touch at every dpi.
  const auto& defs = kForm1Layout.Controls;
  Placed_.assign(defs.size(), RECT{});
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const TRect r = WindowRect(defs[i]);
    int originX = 0, originY = 0;
    if (const TControlDef* parent = FindControl(defs[i].Parent)) {
      const TRect p = WindowRect(*parent);
      originX = Scale(p.Left, Dpi);
      originY = Scale(p.Top, Dpi);
    }
    Placed_[i] = {Scale(r.Left, Dpi) - originX, Scale(r.Top, Dpi) - originY, Scale(r.Left + r.Width, Dpi) - originX,
                  Scale(r.Top + r.Height, Dpi) - originY};
    const RECT& p = Placed_[i];
    MoveWindow(Controls_[i], p.left, p.top, p.right - p.left, p.bottom - p.top, FALSE);
  }

  // The fonts are measured in the placed controls: the edits' text rooms depend on their sizes.
  const HFONT oldFont = Font_, oldMemoFont = MemoFont_;
  const TFormFonts fonts = ChooseFonts(Placement());
  Font_ = fonts.Captions;
  MemoFont_ = fonts.Log;
  for (HWND control : Controls_)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(control == Memo_ ? MemoFont_ : Font_), FALSE);
  if (oldFont) DeleteObject(oldFont);
  if (oldMemoFont) DeleteObject(oldMemoFont);
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (!SizedToText(defs[i])) continue;
    const RECT r = LabelRect(Placement(), i, Font_);
    MoveWindow(Controls_[i], r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
  RedrawWindow(Window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TWin32Form::Centre() {
  RECT desktop, window;
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(Window_, &window);
  const int w = window.right - window.left, h = window.bottom - window.top;
  SetWindowPos(Window_, nullptr, desktop.left + (desktop.right - desktop.left - w) / 2,
               desktop.top + (desktop.bottom - desktop.top - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Form::Show(int ShowCommand) {
  Focus_ = Control(kStartButton);  // activation hands the focus to it
  ShowWindow(Window_, ShowCommand);
  UpdateWindow(Window_);
  SetFocus(Focus_);
}

HWND TWin32Form::Control(std::string_view Name) const {
  const std::size_t i = ControlIndex(Name);
  return i < Controls_.size() ? Controls_[i] : nullptr;
}

void TWin32Form::OnClick(HWND Control) {
  const auto it = std::find(Controls_.begin(), Controls_.end(), Control);
  if (it == Controls_.end() || !Form_) return;
  Form_->Click(kForm1Layout.Controls[std::size_t(it - Controls_.begin())].Name);
}

void TWin32Form::DrawImage(const DRAWITEMSTRUCT& Item) {
  FillRect(Item.hDC, &Item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  // Width and height 0: the icon's own size, in the top-left corner, alpha blended.
  if (Logo_) DrawIconEx(Item.hDC, Item.rcItem.left, Item.rcItem.top, Logo_, 0, 0, 0, nullptr, DI_NORMAL);
}

// Every kind is shown alike.
void TWin32Form::AppendLog(std::string_view Memo, TLogKind, std::string_view bytes) {
  const std::size_t i = ControlIndex(Memo);
  if (i >= Controls_.size() || kForm1Layout.Controls[i].Kind != TControlKind::Memo) return;
  const HWND memo = Controls_[i];
  std::u16string text = HasEntries_[i] ? u"\r\n" : u"";
  bool first = true;
  for (const std::u16string& line : logview::DisplayLines(bytes)) {
    if (!first) text += u"\r\n";
    text += line;
    first = false;
  }
  HasEntries_[i] = true;
  const int end = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, WPARAM(end), LPARAM(end));
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

std::string TWin32Form::Text(std::string_view Edit) const {
  const std::size_t i = ControlIndex(Edit);
  if (i >= Controls_.size() || kForm1Layout.Controls[i].Kind != TControlKind::Edit) return {};
  const HWND edit = Controls_[i];
  std::wstring text(std::size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
  return cp1251::Encode(std::u16string(text.begin(), text.end()));
}

void TWin32Form::SetText(std::string_view Edit, std::string_view bytes) {
  const std::size_t i = ControlIndex(Edit);
  if (i >= Controls_.size() || kForm1Layout.Controls[i].Kind != TControlKind::Edit) return;
  const std::u16string text = cp1251::Decode(bytes);
  const std::wstring wide(text.begin(), text.end());
  SetWindowTextW(Controls_[i], wide.c_str());
}

void TWin32Form::SetEnabled(std::string_view Control, bool enabled) {
  if (const HWND control = this->Control(Control)) EnableWindow(control, enabled);
}

void TWin32Form::SetBusyCursor(bool busy) {
  Busy_ = busy;
  UpdateCursorNow();
}

// The cursor changes on the next mouse move anyway; this makes it change at once when the
// mouse rests over the window.
void TWin32Form::UpdateCursorNow() {
  POINT p;
  if (!Window_ || !GetCursorPos(&p)) return;
  const HWND under = WindowFromPoint(p);
  if (!under || (under != Window_ && !IsChild(Window_, under))) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

void TWin32Form::CloseWindow() {
  // Posted: the exit button is still inside its click when it asks.
  if (Window_) PostMessageW(Window_, WM_CLOSE, 0, 0);
}

void TWin32Form::AskPassword(std::string_view Question, TPasswordAnswer Answer) {
  Question_ = Wide(Question);
  Answer_ = std::move(Answer);
  if (!Window_ || !PostMessageW(Window_, kAskPassword, 0, 0)) RunPasswordQuestion();
}

// The dialog's own modal loop runs here; the answer follows once it has ended, whichever way.
void TWin32Form::RunPasswordQuestion() {
  TPasswordAnswer answer = std::exchange(Answer_, nullptr);
  if (!answer) return;
  std::optional<std::u16string> typed;
  if (Window_ && !Closing_) typed = RunPasswordDialog(Instance_, Window_, Dpi_, Font_, Question_, PasswordDialog_);
  answer(std::move(typed));
}

LRESULT TWin32Form::OnMessage(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
    case WM_COMMAND: {
      const auto from = reinterpret_cast<HWND>(L);
      if (from && HIWORD(W) == BN_CLICKED) {
        OnClick(from);
        return 0;
      }
      // Enter, by way of the dialog keys: the focused button takes it as a click.
      if (!from && LOWORD(W) == IDOK) {
        const HWND focus = GetFocus();
        const auto it = std::find(Controls_.begin(), Controls_.end(), focus);
        if (focus && it != Controls_.end() &&
            kForm1Layout.Controls[std::size_t(it - Controls_.begin())].Kind == TControlKind::Button)
          SendMessageW(focus, BM_CLICK, 0, 0);
        return 0;
      }
      break;
    }
    case WM_NEXTDLGCTL: {
      // The dialog keys ask the window to move the focus; a plain window does it itself.
      HWND next = reinterpret_cast<HWND>(W);
      if (!LOWORD(L)) {
        HWND focus = GetFocus();
        if (focus && !IsChild(Window, focus)) focus = nullptr;
        next = GetNextDlgTabItem(Window, focus, W != 0);
      }
      if (next) {
        SetFocus(next);
        if (!(GetWindowLongW(next, GWL_STYLE) & ES_MULTILINE) &&
            (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
          SendMessageW(next, EM_SETSEL, 0, -1);  // the address field is selected whole on entry
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(W) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(Window, focus)) Focus_ = focus;
      } else if (Focus_ && IsWindow(Focus_) && IsWindowEnabled(Focus_)) {
        SetFocus(Focus_);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (Busy_ && LOWORD(L) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      // The read-only log view keeps the window colour; labels sit on the button face.
      const auto dc = reinterpret_cast<HDC>(W);
      const int background = reinterpret_cast<HWND>(L) == Memo_ ? COLOR_WINDOW : COLOR_BTNFACE;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(background));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(L);
      if (item->hwndItem == Image_) {
        DrawImage(*item);
        return TRUE;
      }
      break;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(L);
      SetWindowPos(Window, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut(HIWORD(W));
      return 0;
    }
    case WM_SYSCOMMAND:
      // No maximise box, so no maximising by any other route either (Win+Up, a stray command).
      if ((W & 0xFFF0) == SC_MAXIMIZE) return 0;
      break;
    case WM_CLOSE:
      // Every way of closing ends here, and the close runs once.
      if (!Closing_) {
        Closing_ = true;
        if (Form_) Form_->Closing();
        // An open password dialog goes first, and its answer then finds the session closed.
        if (PasswordDialog_) EndDialog(PasswordDialog_, IDCANCEL);
        DestroyWindow(Window);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      mainthread::SetWakeHook({});
      SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
      Window_ = Memo_ = Image_ = Focus_ = nullptr;
      Controls_.clear();
      break;
    case kRunPendingCalls:
      mainthread::RunPendingCalls();
      return 0;
    case kAskPassword:
      RunPasswordQuestion();
      return 0;
  }
  return DefWindowProcW(Window, Message, W, L);
}
