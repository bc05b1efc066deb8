// A press of the start button as one small state machine: the press's step, where its session
// stands in its login, and what each event moves them to, with the lines the window writes and
// what it does on the way. Pure values; the window runs it on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/net/tcp_client.h"

enum class TPressStep : std::uint8_t {
  Idle,          // nothing under way: the start button is on
  Session,       // the press's first session: its connect, then its dialogue
  RetryQueued,   // the first was cut short past a module command; the second waits for the ended reader
  Retry,         // the second session: the whole script again, once
  RetryForgone,  // the interrupt cut the second session short before its player said a word
  Asking,        // the refused password is asked for: queued after the ended reader, then in the window
  Searching,     // the failed connect's search, until its verdict; the next press or the close ends
                 // it sooner
};

// Where the session stands in its login, beside LoginSent, PasswordSent and CommandIndex, which
// say how far its answers went.
enum class TLoginStep : std::uint8_t {
  Silent,   // the player has sent nothing on this session's connection, not even a negotiation
  Talking,  // it has: its prompts are answered
  Refused,  // it refused the password (a prompt again after it, or a hang-up on it)
};

enum class TPressEvent : std::uint8_t {
  Press,          // the start button, on a window whose client is not connected
  Negotiation,    // a read that left no text: a negotiation alone, or the empty read after a close
  Text,           // a read with text
  Refusal,        // the text since the password asks for a login or the password again
  ConnectFailed,  // the connect failed (told through OnConnectFailed)
  Ended,          // the connection's end notice, with its kind
  Close,          // the window closes
  Interrupt,      // the console's Ctrl+C
  Due,            // the queued step runs, the ended reader released
  NoSearch,       // the failed connect's search could not start
  SearchOver,     // the search's verdict is in the log
  AnswerCancelled,  // «Отмена» on the password question
  AnswerUnusable,   // a typed password the player could not be sent
  AnswerTyped,      // a typed password, kept for this run
};

// How the press ended; the console front end turns it into its exit status.
enum class TPressOutcome : std::uint8_t { None, Restarted, NotRestarted, Interrupted, NotConnected };

// The lines a move writes, in order; the window words each.
enum class TPressLine : std::uint8_t {
  LastWords,         // the player's last text, where it said any, in a session cut short
  PlayerText,        // the player's text since the last answer
  Silence,           // the silence limit's reason
  SessionLimit,      // the session limit's reason
  PasswordRefused,   // with the settings file's name
  SessionRetry,      // the script runs again
  Interrupted,
  ModuleFailed,      // the first module command that failed, with the player's words
  ModulesMissing,    // the modules lsmod did not list
  Restarted,
  ConnectFailed,     // the fixed line
  ConnectCause,      // the connect failure's cause in the user's words
  MayBeWithoutNdas,  // the advice to run the script again
  Separator,
  PasswordUnusable,  // the typed password cannot be sent
  PasswordRetry,     // the press again with the typed password
};

// What the window does after the lines.
enum class TPressAct : std::uint8_t {
  None,
  StartPress,    // the button off, the busy cursor, a search gone, the first session's connect
  StartSession,  // the second session's connect
  Answer,        // the text's prompt answered, or the refusal seen
  Abort,         // the connection closed without waiting for the reader
  QueueRetry,    // the second session queued after the ended reader
  QueueAsk,      // the default cursor, the question queued after the ended reader
  OpenQuestion,  // the question in the window
  Search,        // the search for players started
  EndPress,      // the button on, the default cursor
  CloseClient,   // the queued step and the search dropped, the connection closed (its end follows)
};

struct TPressState {
  TPressStep Step = TPressStep::Idle;
  TLoginStep Login = TLoginStep::Silent;
  // The user's close, the interrupt or a refused password forbid this press's second session;
  // each can come at any step, and only the end step reads it. Cleared by the press.
  bool RetryForbidden = false;
  // The window has closed: for the rest of its life nothing is asked. The close's own end notice
  // comes after it, at whatever step the press stood.
  bool Closed = false;
  friend bool operator==(const TPressState&, const TPressState&) = default;
};

// What the session has done so far, as the end step and the connect's failure read it.
struct TSessionFacts {
  bool ModuleSent = false;    // a module command went out (CommandIndex > 0)
  bool ScriptSent = false;    // the whole script went out
  bool PasswordLast = false;  // the password went out, and no command after it
  bool ModuleFailed = false;  // a module command's answer said it failed
  bool AllListed = false;     // lsmod listed every module the script loads
  bool MaySearch = false;     // a failed connect is followed by a search for players
  bool MayAsk = false;        // the window asks for a refused password
};

struct TPressMove {
  TPressState State;
  std::vector<TPressLine> Lines;
  TPressAct Act = TPressAct::None;
  std::optional<TPressOutcome> Outcome;  // set when the move decides one
  // For the interrupt: the press ends now, without running on.
  bool EndsNow = false;
  friend bool operator==(const TPressMove&, const TPressMove&) = default;
};

// The move for Event at State; End is the end notice's kind (Ended only). Nothing where the pair
// cannot happen: the window then changes nothing.
std::optional<TPressMove> NextPressMove(const TPressState& State, TPressEvent Event, const TSessionFacts& Facts,
                                        TConnectionEnd End = TConnectionEnd::None);

// The end notice's own reason line, for the ends that one of the session's limits made.
std::optional<TPressLine> EndReasonLine(TConnectionEnd End);

// Whether the press's second session is queued or under way.
bool RetryUnderWay(TPressStep Step);

// Whether a step waits on the main-thread queue (the second session, the question): leaving it
// drops what was queued.
bool WaitsOnQueue(TPressStep Step);
