// Test-side driving of the real Win32 window: the message loop's part of the pump, reading the
// log view, the close watch. Main thread.
#include "tests/win32/window_driver.h"

#include <commctrl.h>

#include "platform/encoding/cp1251.h"
#include "tests/support/test_resolver.h"
#include "frontend/win32/message_loop.h"
#include "tests/support/user_texts.h"

namespace windriver {

void RunMessages(std::chrono::milliseconds Span) {
  // MWMO_INPUTAVAILABLE: a message already queued but seen before ends the wait too.
  MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(Span.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool HandleQueued(std::chrono::milliseconds Limit) {
  return PumpUntil([] { return HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0; }, Limit);
}

void DrainMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
}

// A named CALLBACK: on 32-bit Windows a lambda does not convert to the stdcall TIMERPROC.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(kWatchdogQuitCode); }

int RunLoopBounded(HWND Window, std::chrono::milliseconds Limit) {
  const UINT_PTR timer = SetTimer(nullptr, 0, UINT(Limit.count()), Watchdog);
  const int code = RunMessageLoop(Window);
  KillTimer(nullptr, timer);
  return code;
}

std::u16string Text(HWND Window) {
  std::wstring text(std::size_t(GetWindowTextLengthW(Window)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(Window, text.data(), int(text.size()))));
  return std::u16string(text.begin(), text.end());
}

std::vector<std::u16string> LogLines(HWND Memo) {
  const std::u16string text = Text(Memo);
  std::vector<std::u16string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(u"\r\n", start)) != std::u16string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::u16string Shown(std::string_view Bytes) { return cp1251::Decode(Bytes); }

HCURSOR CursorOver(HWND Control) {
  SendMessageW(Control, WM_SETCURSOR, reinterpret_cast<WPARAM>(Control), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor();
}

std::vector<std::u16string> BannerLines(std::string_view Address) {
  std::vector<std::u16string> lines;
  for (const char* name : {"BannerTitle", "BannerAuthor", "BannerAddressPrefix", "BannerNeeds", "BannerStep1",
                           "BannerStep2", "BannerStep3", "Separator"}) {
    std::string line = usertexts::Cp1251(name);
    if (std::string_view(name) == "BannerAddressPrefix") line += Address;
    lines.push_back(Shown(line));
  }
  return lines;
}

const TResolverCalls& FixedResolver() {
  static const TResolverCalls calls = testresolver::Calls();
  return calls;
}

const TResolverCalls& FailingResolver() {
  static const TResolverCalls calls = testresolver::Failing();
  return calls;
}

TCloseWatch::TCloseWatch(TWin32Form& Form)
    : Window_(Form.Handle()), Memo_(Form.Control("Memo1")), Start_(Form.Control("BitBtn1")), Panel_(Form.Control("Panel1")) {
  SetWindowSubclass(Window_, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
}

TCloseWatch::~TCloseWatch() {
  if (!Destroyed) RemoveWindowSubclass(Window_, Proc, 1);
}

LRESULT CALLBACK TCloseWatch::Proc(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Self) {
  auto* watch = reinterpret_cast<TCloseWatch*>(Self);
  if (Message == WM_DESTROY) {
    // The parent hears of its end before its controls go, so the log view can still be read.
    watch->Destroyed = true;
    watch->LogAtDestroy = LogLines(watch->Memo_);
    watch->StartEnabledAtDestroy = IsWindowEnabled(watch->Start_) != FALSE;
    watch->CursorAtDestroy = CursorOver(watch->Panel_);
    RemoveWindowSubclass(Window, Proc, 1);
  }
  return DefSubclassProc(Window, Message, W, L);
}

}  // namespace windriver
