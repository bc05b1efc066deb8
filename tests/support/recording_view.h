// A front end that only records what the window logic asked of it. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/form_view.h"

class TRecordingView : public TFormView {
 public:
  // Only Memo1's entries are the log; an entry for any other control is a request to record.
  void AppendLog(std::string_view Memo, TLogKind Kind, std::string_view bytes) override {
    if (Memo == "Memo1") {
      Log.emplace_back(bytes);
      Kinds.push_back(Kind);
    } else Requests.push_back("log to " + std::string(Memo));
  }
  std::string Text(std::string_view Edit) const override { return Edit == "Edit1" ? Address : std::string(); }
  void SetText(std::string_view Edit, std::string_view bytes) override {
    if (Edit == "Edit1") Address = bytes;
    Requests.push_back("text " + std::string(Edit) + " " + std::string(bytes));
  }
  void SetEnabled(std::string_view Control, bool enabled) override {
    if (Control == "BitBtn1") StartEnabled = enabled;
    Requests.push_back((enabled ? "enable " : "disable ") + std::string(Control));
  }
  void SetBusyCursor(bool busy) override {
    Busy = busy;
    Requests.push_back(busy ? "busy cursor" : "default cursor");
  }
  void CloseWindow() override { Requests.push_back("close"); }
  // Asks only where a test says so, as a window does; the question is recorded and waits for
  // the test's answer (Answer below), as the window's dialog waits for the user.
  bool AsksForPassword() const override { return Asks; }
  void AskPassword(std::string_view Question, TPasswordAnswer Answer) override {
    Questions.emplace_back(Question);
    Requests.push_back("ask password");
    Pending = std::move(Answer);
  }
  // Answers the open question as the dialog would: whether one was open.
  bool Answer(std::optional<std::u16string> Typed) {
    if (!Pending) return false;
    TPasswordAnswer answer = std::move(Pending);
    Pending = nullptr;
    answer(std::move(Typed));
    return true;
  }

  std::vector<std::string> Log;
  std::vector<TLogKind> Kinds;  // each of Log's entries'
  std::string Address = "127.0.0.1";  // Edit1's text
  // The state the requests left; a new window is idle, as its front end builds it.
  bool StartEnabled = true;  // BitBtn1's
  bool Busy = false;
  bool Asks = false;
  std::vector<std::string> Questions;  // each AskPassword's question, CP1251
  TPasswordAnswer Pending;             // the open question's answer
  // Every request but the log's lines, in order.
  std::vector<std::string> Requests;
};
