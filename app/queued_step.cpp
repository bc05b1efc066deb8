// The window's queued step after the ended reader. Main thread.
#include "app/queued_step.h"

#include <utility>

#include "platform/thread/main_thread.h"

void TQueuedStep::Queue(std::function<void()> Step) {
  // A fresh mark: whatever an earlier step handed out no longer counts.
  Pending_ = std::make_shared<bool>(true);
  mainthread::Post([this, pending = Ticket(), step = std::move(Step)] {
    const std::shared_ptr<bool> held = pending.lock();
    if (!held || !*held) return;
    Client_.ReleaseEndedReader();
    if (*held) step();
  });
}

bool TQueuedStep::Take(const TTicket& Ticket) {
  const std::shared_ptr<bool> held = Ticket.lock();
  return held && std::exchange(*held, false);
}
