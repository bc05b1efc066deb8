// The press's state machine: for each event one switch over the press's step, every step named,
// no default, so that a new step cannot go unhandled. Pure; main thread in the window.
#include "app/press_steps.h"

namespace {

using enum TPressStep;
using L = TPressLine;

// The session's own steps: a connection of this press is being made or is open.
bool InSession(TPressStep step) { return step == Session || step == Retry || step == RetryForgone; }

// The press cut short by the interrupt or by the forgone second session: the player may be without
// its modules, since the first session sent one.
void InterruptedEnd(TPressMove& m) {
  m.Lines.insert(m.Lines.end(), {L::Interrupted, L::MayBeWithoutNdas, L::Separator});
  m.Outcome = TPressOutcome::Interrupted;
  m.State.Step = Idle;
  m.Act = TPressAct::EndPress;
}

TPressMove Started(const TPressState& s, TPressStep step, TPressAct act) {
  TPressMove m{s};
  m.State.Step = step;
  m.State.Login = TLoginStep::Silent;
  if (step == Session) m.State.RetryForbidden = false;
  m.Act = act;
  m.Outcome = TPressOutcome::None;
  return m;
}

std::optional<TPressMove> OnPress(const TPressState& s) {
  switch (s.Step) {
    case Asking: return TPressMove{s};  // the question is answered first
    // A press while connected never comes here; one that comes between a connection's end and its
    // notice, or while the second session waits, starts the press afresh.
    case Idle:
    case Session:
    case RetryQueued:
    case Retry:
    case RetryForgone:
    case Searching: return Started(s, Session, TPressAct::StartPress);
  }
  return std::nullopt;
}

std::optional<TPressMove> OnRead(const TPressState& s, bool text) {
  switch (s.Step) {
    case Session:
    case Retry:
    case RetryForgone: {
      // Any byte, a negotiation too: the player is there.
      TPressMove m{s};
      if (m.State.Login == TLoginStep::Silent) m.State.Login = TLoginStep::Talking;
      if (text) m.Act = TPressAct::Answer;
      return m;
    }
    // The empty read that follows the end notice of a player's close.
    case Idle:
    case RetryQueued:
    case Asking: return text ? std::nullopt : std::optional(TPressMove{s});
    case Searching: return std::nullopt;  // a failed connect has no reader
  }
  return std::nullopt;
}

std::optional<TPressMove> OnRefusal(const TPressState& s) {
  switch (s.Step) {
    case Session:
    case Retry:
    case RetryForgone: {
      if (s.Login == TLoginStep::Silent) return std::nullopt;  // a refusal is read in a text
      // Waiting would leave the user with a busy window and no reason: say it and hang up. The end
      // step follows once the reader has noticed the close.
      TPressMove m{s};
      m.Lines = {L::PlayerText, L::PasswordRefused};
      m.State.Login = TLoginStep::Refused;
      m.State.RetryForbidden = true;
      m.Act = TPressAct::Abort;
      return m;
    }
    case Idle:
    case RetryQueued:
    case Asking:
    case Searching: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TPressMove> OnConnectFailed(const TPressState& s, const TSessionFacts& f) {
  if (s.Login != TLoginStep::Silent) return std::nullopt;  // connected: it cannot fail any more
  TPressMove m{s};
  switch (s.Step) {
    case RetryForgone:  // the interrupt cut the connect short: its end is the interrupt's
      InterruptedEnd(m);
      return m;
    case Session:
    case Retry:
      // The fixed line, then the cause in the user's words.
      m.Lines = {L::ConnectFailed, L::ConnectCause};
      m.Outcome = TPressOutcome::NotConnected;
      m.State.Step = Idle;
      m.Act = TPressAct::EndPress;
      if (s.Step == Retry) {
        // The player answered a moment ago: no search, but the first session's modules are out.
        m.Lines.push_back(L::MayBeWithoutNdas);
      } else if (f.MaySearch) {
        m.State.Step = Searching;  // the window stays busy while it looks for the player
        m.Act = TPressAct::Search;
      }
      return m;
    case Idle:
    case RetryQueued:
    case Asking:
    case Searching: return std::nullopt;
  }
  return std::nullopt;
}

// Cut short after a module went out: once, at once, the whole script again, so that nobody has
// to press again (nobody is there under a scheduler). Our own close is the user's.
bool RetryDecided(const TPressState& s, const TSessionFacts& f, TConnectionEnd end) {
  return !f.ScriptSent && f.ModuleSent && !RetryUnderWay(s.Step) && !s.RetryForbidden && end != TConnectionEnd::ClosedByUs;
}

// Success is claimed only when the whole script went out in this session and lsmod listed every
// module it loaded again; once a module command went out, anything short of that leaves the
// player perhaps without NDAS. A module that stayed in, with all three listed, has its own line.
void OutcomeLines(TPressMove& m, bool retrying, const TSessionFacts& f) {
  if (!f.ScriptSent) {
    m.Lines.push_back(L::Interrupted);
    m.Outcome = TPressOutcome::Interrupted;
  } else if (f.ModuleFailed) {
    m.Lines.push_back(L::ModuleFailed);
    m.Outcome = TPressOutcome::NotRestarted;
  } else if (!f.AllListed) {
    m.Lines.push_back(L::ModulesMissing);
    m.Outcome = TPressOutcome::NotRestarted;
  } else {
    m.Lines.push_back(L::Restarted);
    m.Outcome = TPressOutcome::Restarted;
  }
  if ((f.ModuleSent || retrying) && !(f.ScriptSent && f.AllListed)) m.Lines.push_back(L::MayBeWithoutNdas);
  m.Lines.push_back(L::Separator);
}

// Every end notice, also the close's in any step: the reason, the retry decision, the outcome.
TPressMove OnEnded(const TPressState& s, const TSessionFacts& f, TConnectionEnd end) {
  TPressMove m{s};
  // Cut short, the player's last words are often the reason: an error, a refusal.
  if (!f.ScriptSent) m.Lines.push_back(L::LastWords);
  if (const std::optional<TPressLine> reason = EndReasonLine(end)) m.Lines.push_back(*reason);
  // The player hung up on the password before any shell prompt: it refused it, whether it said
  // "Login incorrect" first or not.
  const bool endedByPlayer = end == TConnectionEnd::ClosedByPeer || end == TConnectionEnd::Reset;
  if (!s.RetryForbidden && f.PasswordLast && endedByPlayer) {
    m.Lines.push_back(L::PasswordRefused);
    m.State.RetryForbidden = true;
    m.State.Login = TLoginStep::Refused;
  }
  if (RetryDecided(m.State, f, end)) {
    m.Lines.push_back(L::SessionRetry);
    m.Outcome = TPressOutcome::Interrupted;
    m.State.Step = RetryQueued;
    m.Act = TPressAct::QueueRetry;
    return m;
  }
  OutcomeLines(m, RetryUnderWay(s.Step), f);
  // The refused password is asked for once the refused session has ended.
  const bool ask = InSession(s.Step) && m.State.Login == TLoginStep::Refused && !m.State.Closed && f.MayAsk;
  m.State.Step = ask ? Asking : Idle;
  m.Act = ask ? TPressAct::QueueAsk : TPressAct::EndPress;
  return m;
}

std::optional<TPressMove> OnInterrupt(const TPressState& s) {
  // No session of this press is started again.
  TPressMove m{s};
  m.State.RetryForbidden = true;
  switch (s.Step) {
    case Retry:
    case RetryForgone:
      // The second session's player has said nothing yet, so nothing of its script has gone out:
      // waiting on would only end in the silence lines. It ends now, as our close.
      if (s.Login != TLoginStep::Silent) return m;
      m.State.Step = RetryForgone;
      m.Act = TPressAct::Abort;
      m.EndsNow = true;
      return m;
    case RetryQueued:  // the second session had not begun: the first one's end is the press's
      InterruptedEnd(m);
      m.EndsNow = true;
      return m;
    case Idle:
    case Session:
    case Asking:
    case Searching: return m;
  }
  return std::nullopt;
}

std::optional<TPressMove> OnDue(const TPressState& s) {
  switch (s.Step) {
    case RetryQueued: return Started(s, Retry, TPressAct::StartSession);
    case Asking: {
      TPressMove m{s};
      m.Act = TPressAct::OpenQuestion;
      return m;
    }
    // Leaving a queued step drops what it queued.
    case Idle:
    case Session:
    case Retry:
    case RetryForgone:
    case Searching: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TPressMove> OnAnswer(const TPressState& s, TPressEvent answer, const TSessionFacts& f) {
  if (s.Step != Asking) return std::nullopt;
  if (answer == TPressEvent::AnswerTyped) {
    TPressMove m = Started(s, Session, TPressAct::StartPress);
    m.Lines = {L::PasswordRetry};
    return m;
  }
  TPressMove m{s};
  if (answer == TPressEvent::AnswerUnusable) {
    // Said, and asked again.
    m.Lines = {L::PasswordUnusable};
    if (f.MayAsk && !s.Closed) {
      m.Act = TPressAct::QueueAsk;
      return m;
    }
  }
  // «Отмена»: the refusal's lines stand.
  m.State.Step = Idle;
  m.Act = TPressAct::EndPress;
  return m;
}

}  // namespace

std::optional<TPressLine> EndReasonLine(TConnectionEnd End) {
  switch (End) {
    case TConnectionEnd::Silence:
    case TConnectionEnd::SendStalled: return L::Silence;  // a player that stopped reading is as silent
    case TConnectionEnd::TimeLimit: return L::SessionLimit;
    // The player's close or ours, a reset or another failure: the outcome lines say what it left.
    // A close after no connect or a failed one ends nothing more.
    case TConnectionEnd::None:
    case TConnectionEnd::ConnectFailed:
    case TConnectionEnd::ClosedByPeer:
    case TConnectionEnd::ClosedByUs:
    case TConnectionEnd::Reset:
    case TConnectionEnd::Failed: return std::nullopt;
  }
  return std::nullopt;
}

bool RetryUnderWay(TPressStep Step) { return Step == RetryQueued || Step == Retry || Step == RetryForgone; }

bool WaitsOnQueue(TPressStep Step) {
  switch (Step) {
    case RetryQueued:
    case Asking: return true;
    case Idle:
    case Session:
    case Retry:
    case RetryForgone:
    case Searching: return false;
  }
  return false;
}

std::optional<TPressMove> NextPressMove(const TPressState& State, TPressEvent Event, const TSessionFacts& Facts,
                                        TConnectionEnd End) {
  switch (Event) {
    case TPressEvent::Press: return OnPress(State);
    case TPressEvent::Negotiation: return OnRead(State, false);
    case TPressEvent::Text: return OnRead(State, true);
    case TPressEvent::Refusal: return OnRefusal(State);
    case TPressEvent::ConnectFailed: return OnConnectFailed(State, Facts);
    case TPressEvent::Ended: return OnEnded(State, Facts, End);
    case TPressEvent::Close: {
      TPressMove m{State};
      m.State.RetryForbidden = true;  // the user leaves: no second session, and no question
      m.State.Closed = true;
      m.Act = TPressAct::CloseClient;
      return m;
    }
    case TPressEvent::Interrupt: return OnInterrupt(State);
    case TPressEvent::Due: return OnDue(State);
    case TPressEvent::NoSearch:   // the failed connect's lines stand alone
    case TPressEvent::SearchOver: {  // the verdict's lines are the search's own
      if (State.Step != Searching) return std::nullopt;
      TPressMove m{State};
      m.State.Step = Idle;
      m.Act = TPressAct::EndPress;
      return m;
    }
    case TPressEvent::AnswerCancelled:
    case TPressEvent::AnswerUnusable:
    case TPressEvent::AnswerTyped: return OnAnswer(State, Event, Facts);
  }
  return std::nullopt;
}
