// Drives the window's modal password dialog from a test as a user's keys would: its modal loop
// has the thread while it is open, so the test's steps run from a thread timer, which whichever
// loop runs dispatches. A step runs at each tick while the dialog is open, one after another; the
// keys a step posts are handled before the next tick, since a timer message comes only when
// nothing else is queued. Main thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/win32/win32_form.h"

namespace windialog {

// A key pressed and let go on the control that has the focus, as the keyboard sends it.
inline void PressKey(UINT Key) {
  const HWND to = GetFocus();
  const UINT scan = MapVirtualKeyW(Key, MAPVK_VK_TO_VSC);
  PostMessageW(to, WM_KEYDOWN, Key, LPARAM(1 | scan << 16));
  PostMessageW(to, WM_KEYUP, Key, LPARAM(1 | scan << 16 | 0xC0000000u));
}

// Characters typed into the focused control, as the keyboard layout gives them.
inline void Type(std::u16string_view Text) {
  const HWND to = GetFocus();
  for (char16_t c : Text) PostMessageW(to, WM_CHAR, WPARAM(c), 1);
}

class TDialogSteps {
 public:
  using TStep = std::function<void(HWND Dialog)>;
  TDialogSteps(const TWin32Form& Form, std::vector<TStep> Steps) : Form_(Form), Steps_(std::move(Steps)) {
    Current = this;
    Timer_ = SetTimer(nullptr, 0, 30, Tick);
  }
  ~TDialogSteps() {
    KillTimer(nullptr, Timer_);
    Current = nullptr;
  }
  TDialogSteps(const TDialogSteps&) = delete;
  TDialogSteps& operator=(const TDialogSteps&) = delete;
  // How many steps have run.
  std::size_t Ran() const { return Next_; }

 private:
  // A named CALLBACK: on 32-bit Windows a lambda does not convert to the stdcall TIMERPROC.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TDialogSteps* self = Current;
    if (!self || self->Next_ >= self->Steps_.size()) return;
    const HWND dialog = self->Form_.PasswordDialog();
    if (!dialog || !IsWindowVisible(dialog)) return;
    self->Steps_[self->Next_++](dialog);
  }

  static inline TDialogSteps* Current = nullptr;
  const TWin32Form& Form_;
  std::vector<TStep> Steps_;
  std::size_t Next_ = 0;
  UINT_PTR Timer_ = 0;
};

}  // namespace windialog
