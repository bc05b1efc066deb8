// The few shared component types: the sender of every event, and the plain notify event.
#pragma once

#include <functional>

class TComponent {
 public:
  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent() = default;
};

using TNotifyEvent = std::function<void(TComponent& Sender)>;
