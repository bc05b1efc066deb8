// The window-session suite's driver for the Win32 window: the address typed into Edit1, a click
// on the start button, the log view's lines, the cursor over the panel, the message loop's part of the pump,
// and the program's own message loop for the close. Main thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "frontend/win32/win32_form.h"
#include "tests/win32/dialog_steps.h"
#include "tests/win32/window_driver.h"
#include "tests/window/session_window.h"

namespace {

using namespace windriver;

class TWin32SessionWindow final : public TSessionWindow {
 public:
  ~TWin32SessionWindow() override {
    Steps_.reset();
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
    if (Watch_ && Watch_->Destroyed) return Form_->Handle() == nullptr;  // closed during a dialog
    Watch_.emplace(*Form_);
    const HWND window = Form_->Handle();
    PostMessageW(window, WM_CLOSE, 0, 0);
    return RunLoopBounded(window) == 0 && !IsWindow(window);
  }
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) override {
    return PumpUntil(Done, Limit);
  }
  // Each answer is a step run inside the dialog's own modal loop; the close is posted to the
  // window, as a close from the taskbar comes to it while the dialog is open.
  void AnswerPasswordDialogs(std::vector<TDialogAnswer> Answers) override {
    std::vector<windialog::TDialogSteps::TStep> steps;
    for (TDialogAnswer& answer : Answers) {
      if (answer.Key == TDialogAnswer::CloseWindow) Watch_.emplace(*Form_);
      steps.push_back([this, answer = std::move(answer)](HWND) {
        ++Answered_;
        if (answer.Key == TDialogAnswer::CloseWindow) {
          PostMessageW(Form_->Handle(), WM_CLOSE, 0, 0);
          return;
        }
        windialog::Type(answer.Typed);
        windialog::PressKey(answer.Key == TDialogAnswer::Enter ? VK_RETURN : VK_ESCAPE);
      });
    }
    Steps_.reset();
    Steps_ = std::make_unique<windialog::TDialogSteps>(*Form_, std::move(steps));
  }
  std::size_t PasswordDialogsAnswered() override { return Answered_; }
  std::string Address(int N) const override { return "127.0.0.7" + std::to_string(N); }
  std::string EndAddress(std::size_t Row) const override { return "127.0.2." + std::to_string(10 + Row); }

 private:
  std::unique_ptr<TWin32Form> Form_;
  std::optional<TCloseWatch> Watch_;  // from the close on: what the window showed as it went
  std::unique_ptr<windialog::TDialogSteps> Steps_;
  std::size_t Answered_ = 0;
};

}  // namespace

std::unique_ptr<TSessionWindow> MakeSessionWindow() { return std::make_unique<TWin32SessionWindow>(); }
