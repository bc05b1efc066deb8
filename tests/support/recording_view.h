// A front end that only records what the window logic asked of it. Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/form_view.h"

class TRecordingView : public TFormView {
 public:
  void AppendLog(std::string_view bytes) override { Log.emplace_back(bytes); }
  std::string AddressText() const override { return Address; }
  void SetStartEnabled(bool enabled) override { StartEnabled = enabled; }
  void SetBusyCursor(bool busy) override { Busy = busy; }
  void CloseWindow() override { ++CloseRequests; }

  std::vector<std::string> Log;
  std::string Address = "127.0.0.1";
  bool StartEnabled = true;
  bool Busy = false;
  int CloseRequests = 0;
};
