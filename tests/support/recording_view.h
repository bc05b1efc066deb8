// A front end that only records what the window logic asked of it. Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/form_view.h"

class TRecordingView : public TFormView {
 public:
  void AppendLog(std::string_view bytes) override { Log.emplace_back(bytes); }
  std::string AddressText() const override { return Address; }
  void SetAddressText(std::string_view bytes) override {
    Address = bytes;
    Requests.push_back("address " + Address);
  }
  void SetStartEnabled(bool enabled) override {
    StartEnabled = enabled;
    Requests.push_back(enabled ? "enable start" : "disable start");
  }
  void SetBusyCursor(bool busy) override {
    Busy = busy;
    Requests.push_back(busy ? "busy cursor" : "default cursor");
  }
  void CloseWindow() override { Requests.push_back("close"); }

  std::vector<std::string> Log;
  std::string Address = "127.0.0.1";
  // The state the requests left; a new window is idle, as its front end builds it.
  bool StartEnabled = true;
  bool Busy = false;
  // Every request but the log's lines, in order.
  std::vector<std::string> Requests;
};
