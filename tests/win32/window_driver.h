// Drives the real Win32 window from a test as a user would, and reads back what it shows:
// message pumping through tests/support/pump.h, the log view's lines, the cursor over a control. Main thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/unit1.h"
#include "frontend/win32/win32_form.h"
#include "tests/support/pump.h"
#include "tests/support/test_resolver.h"

namespace windriver {

constexpr std::chrono::milliseconds kWaitLimit{10000};  // generous: Wine on a loaded machine
constexpr int kWatchdogQuitCode = 99;                   // the loop ended by the bound, not the window

// The message loop's part of testpump::PumpUntil: waits up to Span for a message, then dispatches
// every one queued (a WM_QUIT is dropped: a window of this test has gone, and the test goes on).
void RunMessages(std::chrono::milliseconds Span);

// Dispatches messages until Done() holds; false when Limit passed first.
inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = kWaitLimit) {
  return testpump::PumpUntil(Done, Limit, RunMessages);
}

// Dispatches messages until none is queued, paint and timer ones included: what was posted so
// far, by the window or by the test, has been handled. False when Limit passed first.
bool HandleQueued(std::chrono::milliseconds Limit = kWaitLimit);

// Removes every queued message, WM_QUIT included, so one test's end cannot end the next one's loop.
void DrainMessages();

// The program's message loop, ended by a watchdog after Limit (then it returns kWatchdogQuitCode).
int RunLoopBounded(HWND Window, std::chrono::milliseconds Limit = kWaitLimit);

std::u16string Text(HWND Window);
// The log view's text split at CR LF, as it would be read off the screen line by line.
std::vector<std::u16string> LogLines(HWND Memo);
// Every byte as its CP1251 character.
std::u16string Shown(std::string_view Bytes);

// The cursor the window sets when the mouse moves over `Control`'s client area.
HCURSOR CursorOver(HWND Control);

// The banner as the log view shows it, for an address lookup that gave `Address`.
std::vector<std::u16string> BannerLines(std::string_view Address);

// The tests' own address lookups (tests/support/test_resolver.h), kept for the program's life, so
// the banner does not depend on the machine and no name query is sent.
const TResolverCalls& FixedResolver();    // gives kFixedAddress
const TResolverCalls& FailingResolver();  // every lookup fails; loopback only
inline constexpr std::string_view kFixedAddress = testresolver::kAddress;

// Records the log view's lines, the start button's state and the cursor over the panel when the
// window is destroyed (after the close path has run).
class TCloseWatch {
 public:
  explicit TCloseWatch(TWin32Form& Form);
  ~TCloseWatch();
  bool Destroyed = false;
  std::vector<std::u16string> LogAtDestroy;
  bool StartEnabledAtDestroy = false;
  HCURSOR CursorAtDestroy = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  HWND Window_, Memo_, Start_, Panel_;
};

}  // namespace windriver
