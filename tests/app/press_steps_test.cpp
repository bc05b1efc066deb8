// The press's state machine walked step by event: for every pair the next step, the lines the
// window writes, what it does and the outcome, or that the pair cannot happen. Each row's
// expectation is written out here from what the window must do, not taken from the machine.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/press_steps.h"

namespace {

using enum TPressStep;
using enum TLoginStep;
using E = TPressEvent;
using L = TPressLine;
using A = TPressAct;
using O = TPressOutcome;
using End = TConnectionEnd;

// A press state: its step, login, and whether a second session is forbidden and the window closed.
constexpr TPressState S(TPressStep step, TLoginStep login = Silent, bool forbidden = false, bool closed = false) {
  return {step, login, forbidden, closed};
}

// What the session did, as the end step reads it.
constexpr TSessionFacts kNothing{};
constexpr TSessionFacts kCut{.ModuleSent = true};                       // cut short past a module command
constexpr TSessionFacts kPassword{.PasswordLast = true};                // the password, no command after it
constexpr TSessionFacts kDone{.ModuleSent = true, .ScriptSent = true, .AllListed = true};
constexpr TSessionFacts kMissing{.ModuleSent = true, .ScriptSent = true};  // lsmod left one out
constexpr TSessionFacts kModuleFailed{.ModuleSent = true, .ScriptSent = true, .ModuleFailed = true, .AllListed = true};
constexpr TSessionFacts kSearch{.MaySearch = true};
constexpr TSessionFacts kAsk{.MayAsk = true};
constexpr TSessionFacts kPasswordAsk{.PasswordLast = true, .MayAsk = true};

struct TRow {
  const char* Why;
  TPressState From;
  TPressEvent Event;
  End Ended = End::None;  // Ended's kind
  TSessionFacts Facts = kNothing;
  // Nothing: the pair cannot happen.
  std::optional<TPressMove> Move;
};

constexpr std::nullopt_t kCannot = std::nullopt;

TPressMove M(TPressState to, std::vector<TPressLine> lines = {}, TPressAct act = A::None,
             std::optional<TPressOutcome> outcome = std::nullopt, bool endsNow = false) {
  return {to, std::move(lines), act, outcome, endsNow};
}

// The lines of a press cut short at once: by the interrupt, or by its forgone second session.
const std::vector<TPressLine> kInterruptedLines = {L::Interrupted, L::MayBeWithoutNdas, L::Separator};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      // --- Idle ---------------------------------------------------------------------------
      {"a press starts the first session", S(Idle, Talking, true), E::Press, End::None, kNothing,
       M(S(Session), {}, A::StartPress, O::None)},
      {"the empty read after the player's close changes nothing", S(Idle, Talking), E::Negotiation, End::None,
       kNothing, M(S(Idle, Talking))},
      {"no text comes once the end is told", S(Idle), E::Text, End::None, kNothing, kCannot},
      {"no refusal without a text", S(Idle), E::Refusal, End::None, kNothing, kCannot},
      {"no connect is under way", S(Idle), E::ConnectFailed, End::None, kNothing, kCannot},
      {"the close before any press: the interrupted lines", S(Idle, Silent, true, true), E::Ended, End::None,
       kNothing, M(S(Idle, Silent, true, true), {L::LastWords, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"the close after a restart tells it again", S(Idle, Talking, true, true), E::Ended, End::ClosedByUs, kDone,
       M(S(Idle, Talking, true, true), {L::Restarted, L::Separator}, A::EndPress, O::Restarted)},
      {"the close", S(Idle), E::Close, End::None, kNothing, M(S(Idle, Silent, true, true), {}, A::CloseClient)},
      {"an interrupt forbids a second session, and nothing ends", S(Idle), E::Interrupt, End::None, kNothing,
       M(S(Idle, Silent, true))},
      {"nothing is queued", S(Idle), E::Due, End::None, kNothing, kCannot},
      {"no search", S(Idle), E::NoSearch, End::None, kNothing, kCannot},
      {"no search", S(Idle), E::SearchOver, End::None, kNothing, kCannot},
      {"no question", S(Idle), E::AnswerCancelled, End::None, kNothing, kCannot},
      {"no question", S(Idle), E::AnswerUnusable, End::None, kAsk, kCannot},
      {"no question", S(Idle), E::AnswerTyped, End::None, kNothing, kCannot},

      // --- Session ------------------------------------------------------------------------
      {"a press between a connection's end and its notice starts afresh", S(Session, Talking, true), E::Press,
       End::None, kNothing, M(S(Session), {}, A::StartPress, O::None)},
      {"a negotiation: the player is there", S(Session), E::Negotiation, End::None, kNothing, M(S(Session, Talking))},
      {"the first text is answered", S(Session), E::Text, End::None, kNothing, M(S(Session, Talking), {}, A::Answer)},
      {"a text after the refusal is still read", S(Session, Refused, true), E::Text, End::None, kNothing,
       M(S(Session, Refused, true), {}, A::Answer)},
      {"the refusal: said, and hung up", S(Session, Talking), E::Refusal, End::None, kNothing,
       M(S(Session, Refused, true), {L::PlayerText, L::PasswordRefused}, A::Abort)},
      {"a refusal is read in a text", S(Session), E::Refusal, End::None, kNothing, kCannot},
      {"a failed connect searches", S(Session), E::ConnectFailed, End::None, kSearch,
       M(S(Searching), {L::ConnectFailed, L::ConnectCause}, A::Search, O::NotConnected)},
      {"a failed connect without a search", S(Session), E::ConnectFailed, End::None, kNothing,
       M(S(Idle), {L::ConnectFailed, L::ConnectCause}, A::EndPress, O::NotConnected)},
      {"a connection the player spoke on has connected", S(Session, Talking), E::ConnectFailed, End::None, kSearch,
       kCannot},
      {"the player's close past a module command: once more", S(Session, Talking), E::Ended, End::ClosedByPeer, kCut,
       M(S(RetryQueued, Talking), {L::LastWords, L::SessionRetry}, A::QueueRetry, O::Interrupted)},
      {"an end notice while open, as a test raises it: once more", S(Session, Talking), E::Ended, End::None, kCut,
       M(S(RetryQueued, Talking), {L::LastWords, L::SessionRetry}, A::QueueRetry, O::Interrupted)},
      {"our own close past a module command: no second session", S(Session, Talking), E::Ended, End::ClosedByUs, kCut,
       M(S(Idle, Talking), {L::LastWords, L::Interrupted, L::MayBeWithoutNdas, L::Separator}, A::EndPress,
         O::Interrupted)},
      {"a reset on the password is a refusal, and the window asks", S(Session, Talking), E::Ended, End::Reset,
       kPasswordAsk,
       M(S(Asking, Refused, true), {L::LastWords, L::PasswordRefused, L::Interrupted, L::Separator}, A::QueueAsk,
         O::Interrupted)},
      {"a hang-up on the password in a window that does not ask", S(Session, Talking), E::Ended, End::ClosedByPeer,
       kPassword,
       M(S(Idle, Refused, true), {L::LastWords, L::PasswordRefused, L::Interrupted, L::Separator}, A::EndPress,
         O::Interrupted)},
      {"silence on the password is no refusal", S(Session, Talking), E::Ended, End::Silence, kPasswordAsk,
       M(S(Idle, Talking), {L::LastWords, L::Silence, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"the refused session's end after our hang-up asks", S(Session, Refused, true), E::Ended, End::ClosedByUs,
       kPasswordAsk, M(S(Asking, Refused, true), {L::LastWords, L::Interrupted, L::Separator}, A::QueueAsk, O::Interrupted)},
      {"the close after the refusal asks nothing", S(Session, Refused, true, true), E::Ended, End::ClosedByUs,
       kPasswordAsk, M(S(Idle, Refused, true, true), {L::LastWords, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"a failure after the whole script and every module listed: restarted", S(Session, Talking), E::Ended,
       End::Failed, kDone, M(S(Idle, Talking), {L::Restarted, L::Separator}, A::EndPress, O::Restarted)},
      {"silence past a module command after an interrupt: no second session", S(Session, Talking, true), E::Ended,
       End::Silence, kCut,
       M(S(Idle, Talking, true), {L::LastWords, L::Silence, L::Interrupted, L::MayBeWithoutNdas, L::Separator},
         A::EndPress, O::Interrupted)},
      {"a stalled send before any module command", S(Session, Talking), E::Ended, End::SendStalled, kNothing,
       M(S(Idle, Talking), {L::LastWords, L::Silence, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"the session limit after a module that failed, all listed", S(Session, Talking), E::Ended, End::TimeLimit,
       kModuleFailed,
       M(S(Idle, Talking), {L::SessionLimit, L::ModuleFailed, L::Separator}, A::EndPress, O::NotRestarted)},
      {"lsmod left a module out", S(Session, Talking), E::Ended, End::ClosedByPeer, kMissing,
       M(S(Idle, Talking), {L::ModulesMissing, L::MayBeWithoutNdas, L::Separator}, A::EndPress, O::NotRestarted)},
      {"the close while a connect on the reader fails", S(Session, Silent, true, true), E::Ended, End::ConnectFailed,
       kNothing, M(S(Idle, Silent, true, true), {L::LastWords, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"the close", S(Session, Talking), E::Close, End::None, kNothing,
       M(S(Session, Talking, true, true), {}, A::CloseClient)},
      {"an interrupt lets the first session run on", S(Session, Talking), E::Interrupt, End::None, kNothing,
       M(S(Session, Talking, true))},
      {"nothing is queued", S(Session, Talking), E::Due, End::None, kNothing, kCannot},
      {"no search", S(Session), E::NoSearch, End::None, kNothing, kCannot},
      {"a press has ended the search, which says nothing more", S(Session), E::SearchOver, End::None, kNothing,
       kCannot},
      {"no question", S(Session, Talking), E::AnswerCancelled, End::None, kNothing, kCannot},
      {"no question", S(Session, Talking), E::AnswerUnusable, End::None, kAsk, kCannot},
      {"no question", S(Session, Talking), E::AnswerTyped, End::None, kNothing, kCannot},

      // --- RetryQueued --------------------------------------------------------------------
      {"a press drops the queued session and starts afresh", S(RetryQueued, Talking), E::Press, End::None, kNothing,
       M(S(Session), {}, A::StartPress, O::None)},
      {"the empty read after the player's close", S(RetryQueued, Talking), E::Negotiation, End::None, kNothing,
       M(S(RetryQueued, Talking))},
      {"no text once the end is told", S(RetryQueued, Talking), E::Text, End::None, kNothing, kCannot},
      {"no refusal", S(RetryQueued, Talking), E::Refusal, End::None, kNothing, kCannot},
      {"no connect is under way", S(RetryQueued, Talking), E::ConnectFailed, End::None, kNothing, kCannot},
      {"the close's end: the first session's end is the press's", S(RetryQueued, Talking, true, true), E::Ended,
       End::ClosedByUs, kCut,
       M(S(Idle, Talking, true, true), {L::LastWords, L::Interrupted, L::MayBeWithoutNdas, L::Separator}, A::EndPress,
         O::Interrupted)},
      {"a second end notice queues no third session", S(RetryQueued, Talking), E::Ended, End::Reset, kCut,
       M(S(Idle, Talking), {L::LastWords, L::Interrupted, L::MayBeWithoutNdas, L::Separator}, A::EndPress,
         O::Interrupted)},
      {"the close", S(RetryQueued, Talking), E::Close, End::None, kNothing,
       M(S(RetryQueued, Talking, true, true), {}, A::CloseClient)},
      {"an interrupt drops the queued session and ends the press", S(RetryQueued, Talking), E::Interrupt, End::None,
       kNothing, M(S(Idle, Talking, true), kInterruptedLines, A::EndPress, O::Interrupted, true)},
      {"the queued session starts", S(RetryQueued, Talking), E::Due, End::None, kNothing,
       M(S(Retry), {}, A::StartSession, O::None)},
      {"no search", S(RetryQueued, Talking), E::NoSearch, End::None, kNothing, kCannot},
      {"no search", S(RetryQueued, Talking), E::SearchOver, End::None, kNothing, kCannot},
      {"no question", S(RetryQueued, Talking), E::AnswerCancelled, End::None, kNothing, kCannot},
      {"no question", S(RetryQueued, Talking), E::AnswerUnusable, End::None, kAsk, kCannot},
      {"no question", S(RetryQueued, Talking), E::AnswerTyped, End::None, kNothing, kCannot},

      // --- Retry --------------------------------------------------------------------------
      {"a press between the second's end and its notice starts afresh", S(Retry, Talking), E::Press, End::None,
       kNothing, M(S(Session), {}, A::StartPress, O::None)},
      {"a negotiation on the second connection", S(Retry), E::Negotiation, End::None, kNothing, M(S(Retry, Talking))},
      {"the second session's first text", S(Retry), E::Text, End::None, kNothing, M(S(Retry, Talking), {}, A::Answer)},
      {"the second session's refusal", S(Retry, Talking), E::Refusal, End::None, kNothing,
       M(S(Retry, Refused, true), {L::PlayerText, L::PasswordRefused}, A::Abort)},
      {"a refusal is read in a text", S(Retry), E::Refusal, End::None, kNothing, kCannot},
      {"the second connect fails: no search, and the modules may be out", S(Retry), E::ConnectFailed, End::None,
       kSearch,
       M(S(Idle), {L::ConnectFailed, L::ConnectCause, L::MayBeWithoutNdas}, A::EndPress, O::NotConnected)},
      {"a connection the player spoke on has connected", S(Retry, Talking), E::ConnectFailed, End::None, kNothing,
       kCannot},
      {"the second cut short too: no third", S(Retry, Talking), E::Ended, End::ClosedByPeer, kCut,
       M(S(Idle, Talking), {L::LastWords, L::Interrupted, L::MayBeWithoutNdas, L::Separator}, A::EndPress,
         O::Interrupted)},
      {"the second restarted", S(Retry, Talking), E::Ended, End::ClosedByPeer, kDone,
       M(S(Idle, Talking), {L::Restarted, L::Separator}, A::EndPress, O::Restarted)},
      {"the second session refused: the window asks, the modules may be out", S(Retry, Refused, true), E::Ended,
       End::ClosedByUs, kPasswordAsk,
       M(S(Asking, Refused, true), {L::LastWords, L::Interrupted, L::MayBeWithoutNdas, L::Separator}, A::QueueAsk,
         O::Interrupted)},
      {"the close", S(Retry), E::Close, End::None, kNothing, M(S(Retry, Silent, true, true), {}, A::CloseClient)},
      {"an interrupt before the second player's first byte ends it now", S(Retry), E::Interrupt, End::None, kNothing,
       M(S(RetryForgone, Silent, true), {}, A::Abort, std::nullopt, true)},
      {"an interrupt once the second player has spoken lets it run on", S(Retry, Talking), E::Interrupt, End::None,
       kNothing, M(S(Retry, Talking, true))},
      {"nothing is queued", S(Retry), E::Due, End::None, kNothing, kCannot},
      {"no search", S(Retry), E::NoSearch, End::None, kNothing, kCannot},
      {"no search", S(Retry), E::SearchOver, End::None, kNothing, kCannot},
      {"no question", S(Retry), E::AnswerCancelled, End::None, kNothing, kCannot},
      {"no question", S(Retry), E::AnswerUnusable, End::None, kAsk, kCannot},
      {"no question", S(Retry), E::AnswerTyped, End::None, kNothing, kCannot},

      // --- RetryForgone -------------------------------------------------------------------
      {"a press starts afresh", S(RetryForgone, Silent, true), E::Press, End::None, kNothing,
       M(S(Session), {}, A::StartPress, O::None)},
      {"a negotiation that was on its way", S(RetryForgone, Silent, true), E::Negotiation, End::None, kNothing,
       M(S(RetryForgone, Talking, true))},
      {"a text that was on its way is read", S(RetryForgone, Silent, true), E::Text, End::None, kNothing,
       M(S(RetryForgone, Talking, true), {}, A::Answer)},
      {"a refusal that was on its way", S(RetryForgone, Talking, true), E::Refusal, End::None, kNothing,
       M(S(RetryForgone, Refused, true), {L::PlayerText, L::PasswordRefused}, A::Abort)},
      {"a refusal is read in a text", S(RetryForgone, Silent, true), E::Refusal, End::None, kNothing, kCannot},
      {"the connect cut short: the interrupt's end", S(RetryForgone, Silent, true), E::ConnectFailed, End::None,
       kSearch, M(S(Idle, Silent, true), kInterruptedLines, A::EndPress, O::Interrupted)},
      {"a connection the player spoke on has connected", S(RetryForgone, Talking, true), E::ConnectFailed, End::None,
       kNothing, kCannot},
      {"the connection cut short: the interrupt's end", S(RetryForgone, Silent, true), E::Ended, End::ClosedByUs,
       kNothing,
       M(S(Idle, Silent, true), {L::LastWords, L::Interrupted, L::MayBeWithoutNdas, L::Separator}, A::EndPress,
         O::Interrupted)},
      {"the close", S(RetryForgone, Silent, true), E::Close, End::None, kNothing,
       M(S(RetryForgone, Silent, true, true), {}, A::CloseClient)},
      {"a second interrupt cuts it short again", S(RetryForgone, Silent, true), E::Interrupt, End::None, kNothing,
       M(S(RetryForgone, Silent, true), {}, A::Abort, std::nullopt, true)},
      {"an interrupt after a byte that was on its way", S(RetryForgone, Talking, true), E::Interrupt, End::None,
       kNothing, M(S(RetryForgone, Talking, true))},
      {"nothing is queued", S(RetryForgone, Silent, true), E::Due, End::None, kNothing, kCannot},
      {"no search", S(RetryForgone, Silent, true), E::NoSearch, End::None, kNothing, kCannot},
      {"no search", S(RetryForgone, Silent, true), E::SearchOver, End::None, kNothing, kCannot},
      {"no question", S(RetryForgone, Silent, true), E::AnswerCancelled, End::None, kNothing, kCannot},
      {"no question", S(RetryForgone, Silent, true), E::AnswerUnusable, End::None, kAsk, kCannot},
      {"no question", S(RetryForgone, Silent, true), E::AnswerTyped, End::None, kNothing, kCannot},

      // --- Asking -------------------------------------------------------------------------
      {"a press while asking changes nothing", S(Asking, Refused, true), E::Press, End::None, kNothing,
       M(S(Asking, Refused, true))},
      {"the empty read after the player's hang-up", S(Asking, Refused, true), E::Negotiation, End::None, kNothing,
       M(S(Asking, Refused, true))},
      {"no text once the end is told", S(Asking, Refused, true), E::Text, End::None, kNothing, kCannot},
      {"no refusal", S(Asking, Refused, true), E::Refusal, End::None, kNothing, kCannot},
      {"no connect is under way", S(Asking, Refused, true), E::ConnectFailed, End::None, kNothing, kCannot},
      {"the close while asking: the lines of a close, no question", S(Asking, Refused, true, true), E::Ended,
       End::ClosedByUs, kPasswordAsk,
       M(S(Idle, Refused, true, true), {L::LastWords, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"the close", S(Asking, Refused, true), E::Close, End::None, kNothing,
       M(S(Asking, Refused, true, true), {}, A::CloseClient)},
      {"an interrupt changes nothing", S(Asking, Refused, true), E::Interrupt, End::None, kNothing,
       M(S(Asking, Refused, true))},
      {"the queued question opens", S(Asking, Refused, true), E::Due, End::None, kNothing,
       M(S(Asking, Refused, true), {}, A::OpenQuestion)},
      {"no search", S(Asking, Refused, true), E::NoSearch, End::None, kNothing, kCannot},
      {"no search", S(Asking, Refused, true), E::SearchOver, End::None, kNothing, kCannot},
      {"«Отмена»: idle with the refusal's lines", S(Asking, Refused, true), E::AnswerCancelled, End::None, kAsk,
       M(S(Idle, Refused, true), {}, A::EndPress)},
      {"an unsendable password: said, and asked again", S(Asking, Refused, true), E::AnswerUnusable, End::None, kAsk,
       M(S(Asking, Refused, true), {L::PasswordUnusable}, A::QueueAsk)},
      {"an unsendable password where nothing asks: said, and idle", S(Asking, Refused, true), E::AnswerUnusable,
       End::None, kNothing, M(S(Idle, Refused, true), {L::PasswordUnusable}, A::EndPress)},
      {"a typed password: a press with it", S(Asking, Refused, true), E::AnswerTyped, End::None, kAsk,
       M(S(Session), {L::PasswordRetry}, A::StartPress, O::None)},

      // --- Searching ----------------------------------------------------------------------
      {"a press ends the search and starts afresh", S(Searching), E::Press, End::None, kNothing,
       M(S(Session), {}, A::StartPress, O::None)},
      {"a failed connect has no reader", S(Searching), E::Negotiation, End::None, kNothing, kCannot},
      {"a failed connect has no reader", S(Searching), E::Text, End::None, kNothing, kCannot},
      {"a failed connect has no reader", S(Searching), E::Refusal, End::None, kNothing, kCannot},
      {"the connect has failed already", S(Searching), E::ConnectFailed, End::None, kSearch, kCannot},
      {"the close after the failed connect", S(Searching, Silent, true, true), E::Ended, End::ConnectFailed, kNothing,
       M(S(Idle, Silent, true, true), {L::LastWords, L::Interrupted, L::Separator}, A::EndPress, O::Interrupted)},
      {"the close", S(Searching), E::Close, End::None, kNothing, M(S(Searching, Silent, true, true), {}, A::CloseClient)},
      {"an interrupt changes nothing", S(Searching), E::Interrupt, End::None, kNothing, M(S(Searching, Silent, true))},
      {"nothing is queued", S(Searching), E::Due, End::None, kNothing, kCannot},
      {"the search cannot start: idle with the failed connect's lines", S(Searching), E::NoSearch, End::None,
       kNothing, M(S(Idle), {}, A::EndPress)},
      {"the verdict gives the window back", S(Searching), E::SearchOver, End::None, kNothing,
       M(S(Idle), {}, A::EndPress)},
      {"no question", S(Searching), E::AnswerCancelled, End::None, kNothing, kCannot},
      {"no question", S(Searching), E::AnswerUnusable, End::None, kAsk, kCannot},
      {"no question", S(Searching), E::AnswerTyped, End::None, kNothing, kCannot},
  };
  return rows;
}

// Every enumerator, by switches with no default: a new one fails the build here (-Werror=switch)
// until this table has rows for it.
constexpr bool Named(TPressStep s) {
  switch (s) {
    case Idle:
    case Session:
    case RetryQueued:
    case Retry:
    case RetryForgone:
    case Asking:
    case Searching: return true;
  }
  return false;
}
constexpr bool Named(TPressEvent e) {
  switch (e) {
    case E::Press:
    case E::Negotiation:
    case E::Text:
    case E::Refusal:
    case E::ConnectFailed:
    case E::Ended:
    case E::Close:
    case E::Interrupt:
    case E::Due:
    case E::NoSearch:
    case E::SearchOver:
    case E::AnswerCancelled:
    case E::AnswerUnusable:
    case E::AnswerTyped: return true;
  }
  return false;
}
constexpr bool Named(End e) {
  switch (e) {
    case End::None:
    case End::ConnectFailed:
    case End::ClosedByPeer:
    case End::ClosedByUs:
    case End::Reset:
    case End::Failed:
    case End::Silence:
    case End::SendStalled:
    case End::TimeLimit: return true;
  }
  return false;
}

template <class TEnum>
std::vector<TEnum> Every() {
  std::vector<TEnum> all;
  for (int i = 0; i < 256; ++i)
    if (Named(static_cast<TEnum>(i))) all.push_back(static_cast<TEnum>(i));
  return all;
}

std::string Shown(const std::optional<TPressMove>& m) {
  if (!m) return "cannot happen";
  std::string out = "step " + std::to_string(int(m->State.Step)) + " login " + std::to_string(int(m->State.Login)) +
                    " forbidden " + std::to_string(m->State.RetryForbidden) + " closed " +
                    std::to_string(m->State.Closed) + " lines {";
  for (TPressLine l : m->Lines) out += " " + std::to_string(int(l));
  out += " } act " + std::to_string(int(m->Act)) + " outcome " +
         (m->Outcome ? std::to_string(int(*m->Outcome)) : std::string("unset")) + " endsNow " +
         std::to_string(m->EndsNow);
  return out;
}

TEST(PressSteps, EveryRowMovesAsWritten) {
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(row.Why);
    const std::optional<TPressMove> got = NextPressMove(row.From, row.Event, row.Facts, row.Ended);
    EXPECT_EQ(got, row.Move) << "got " << Shown(got) << "\nwant " << Shown(row.Move);
  }
}

// Every step meets every event in some row, and the end notice comes with every kind of end:
// a pair nobody has thought about is a failure here, not a reader's guess.
TEST(PressSteps, TheTableWalksEveryStepAndEvent) {
  std::set<std::pair<TPressStep, TPressEvent>> walked;
  std::set<End> ends;
  for (const TRow& row : Rows()) {
    walked.emplace(row.From.Step, row.Event);
    if (row.Event == E::Ended) ends.insert(row.Ended);
  }
  for (TPressStep step : Every<TPressStep>())
    for (TPressEvent event : Every<TPressEvent>())
      EXPECT_TRUE(walked.contains({step, event})) << "step " << int(step) << " event " << int(event) << " has no row";
  for (End end : Every<End>()) EXPECT_TRUE(ends.contains(end)) << "end " << int(end) << " has no row";
  EXPECT_EQ(Every<TPressStep>().size(), 7u);
  EXPECT_EQ(Every<TPressEvent>().size(), 14u);
  EXPECT_EQ(Every<End>().size(), 9u);
}

// The session's own ends, each kind with the reason line it makes: only its limits have one.
TEST(PressSteps, EachEndsReasonLine) {
  const std::pair<End, std::optional<TPressLine>> cases[] = {
      {End::None, std::nullopt},         {End::ConnectFailed, std::nullopt}, {End::ClosedByPeer, std::nullopt},
      {End::ClosedByUs, std::nullopt},   {End::Reset, std::nullopt},         {End::Failed, std::nullopt},
      {End::Silence, L::Silence},        {End::SendStalled, L::Silence},     {End::TimeLimit, L::SessionLimit},
  };
  for (const auto& [end, line] : cases) EXPECT_EQ(EndReasonLine(end), line) << "end " << int(end);
  EXPECT_EQ(std::size(cases), Every<End>().size());
}

}  // namespace
