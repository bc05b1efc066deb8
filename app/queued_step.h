// A step the window queues on the main thread to run once the ended connection's reader is
// released, and may drop before it runs or while it waits in the window. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "telnet/telnet.h"

class TQueuedStep {
 public:
  explicit TQueuedStep(TTelnet& Client) : Client_(Client) {}

  // Queues Step in place of the one queued before. Not from a handler the reader waits for: the
  // ended reader is released first, its pending deliveries and the calls queued meanwhile (a
  // close, an interrupt) running in that wait, and Step runs only if none of them dropped it. An
  // owner gone meanwhile is left alone. Step stays queued, as a question waiting in the window,
  // until it is dropped or Taken.
  void Queue(std::function<void()> Step);
  // Drops the queued step: it does not run, and a later Take of it finds nothing.
  void Drop() { *Pending_ = false; }

  // What a queued step hands to a later call of its own (the window's answer), so that the call
  // learns whether the step is still wanted.
  using TTicket = std::weak_ptr<bool>;
  TTicket Ticket() const { return Pending_; }
  // Whether Ticket's step is still queued, ending it; false once dropped or replaced.
  static bool Take(const TTicket& Ticket);

 private:
  TTelnet& Client_;
  std::shared_ptr<bool> Pending_ = std::make_shared<bool>(false);
};
