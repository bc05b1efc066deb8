// The window-session suite's driver for the Win32 window: the address typed into Edit1, a click
// on the start button, the log view's lines, the cursor over the panel, the message loop's part of the pump,
// and the program's own message loop for the close. Main thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "frontend/win32/win32_form.h"
#include "tests/win32/window_driver.h"
#include "tests/window/session_window.h"

namespace {

using namespace windriver;

class TWin32SessionWindow final : public TSessionWindow {
 public:
  ~TWin32SessionWindow() override {
    Watch_.reset();
    Form_.reset();
    DrainMessages();
  }

  void Open(TForm1Settings Settings) override {
    Form_ = std::make_unique<TWin32Form>(GetModuleHandleW(nullptr), std::move(Settings));
    Form_->Show(SW_SHOWNORMAL);
    ASSERT_TRUE(HandleQueued()) << "the window's showing was never done with";
  }
  void PressStart(std::string_view Address) override {
    const std::wstring address(Address.begin(), Address.end());
    SetWindowTextW(Form_->Control("Edit1"), address.c_str());
    SendMessageW(Form_->Control("BitBtn1"), BM_CLICK, 0, 0);
  }
  std::vector<std::u16string> Log() override {
    return Watch_ && Watch_->Destroyed ? Watch_->LogAtDestroy : LogLines(Form_->Control("Memo1"));
  }
  bool StartEnabled() override {
    return Watch_ && Watch_->Destroyed ? Watch_->StartEnabledAtDestroy : IsWindowEnabled(Form_->Control("BitBtn1"));
  }
  TCursor Cursor() override {
    const HCURSOR shown = Watch_ && Watch_->Destroyed ? Watch_->CursorAtDestroy : CursorOver(Form_->Control("Panel1"));
    if (shown == LoadCursorW(nullptr, IDC_ARROW)) return TCursor::Default;
    return shown == LoadCursorW(nullptr, IDC_WAIT) ? TCursor::Busy : TCursor::Other;
  }
  bool Close() override {
    Watch_.emplace(*Form_);
    const HWND window = Form_->Handle();
    PostMessageW(window, WM_CLOSE, 0, 0);
    return RunLoopBounded(window) == 0 && !IsWindow(window);
  }
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) override {
    return PumpUntil(Done, Limit);
  }
  std::string Address(int N) const override { return "127.0.0.7" + std::to_string(N); }
  std::string EndAddress(std::size_t Row) const override { return "127.0.2." + std::to_string(10 + Row); }

 private:
  std::unique_ptr<TWin32Form> Form_;
  std::optional<TCloseWatch> Watch_;  // from the close on: what the window showed as it went
};

}  // namespace

std::unique_ptr<TSessionWindow> MakeSessionWindow() { return std::make_unique<TWin32SessionWindow>(); }
