// Form1's handlers: the banner at creation, the restart session, and the close. Each of the
// session's events goes to the press's steps (app/press_steps.h), and their move is carried out.
// Main thread only; the telnet client delivers its events here through RunOnMainThread.
#include "app/unit1.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/connect_failure.h"
#include "app/module_answers.h"
#include "app/player_text.h"
#include "app/restart_script.h"
#include "app/texts.h"
#include "base/text.h"
#include "telnet/player_prompts.h"

namespace {

bool Holds(std::string_view text, std::string_view pattern) {
  return text.find(pattern) != std::string_view::npos;
}

}  // namespace

TForm1::TForm1(TFormView& View, TForm1Settings Settings)
    : StatusBar1(View, layout::kStatusBar1),
      Panel1(View, layout::kPanel1),
      Memo1(View, layout::kMemo1),
      BitBtn1(View, layout::kBitBtn1),
      BitBtn2(View, layout::kBitBtn2),
      Edit1(View, layout::kEdit1),
      Label1(View, layout::kLabel1),
      Image1(View, layout::kImage1),
      View_(View),
      Settings_(std::move(Settings)) {
  Telnet1.OnDataAvailable = [this](TComponent& Sender, const std::string& Buffer) {
    Telnet1DataAvailable(Sender, Buffer);
  };
  Telnet1.OnDisconnected = [this](TComponent& Sender) { Telnet1Disconnected(Sender); };
  Telnet1.OnConnectFailed = [this](TComponent&, TConnectFailure Failure) { ConnectFailed(Failure); };
}

void TForm1::Click(std::string_view Control) {
  const TControlDef* def = FindControl(Control);
  if (def && def->OnClick) (this->*(def->OnClick))(*this);
}

void TForm1::BitBtn2Click(TComponent&) { View_.CloseWindow(); }

void TForm1::FormCreate(TComponent&) {
  if (Settings_.ShowBanner) {
    Memo1.Append(TLogKind::Notice, texts::kBannerTitle);
    Memo1.Append(TLogKind::Notice, texts::kBannerAuthor);
    Memo1.Append(TLogKind::Notice, Joined({texts::kBannerAddressPrefix, GetLocalIPAddress()}));
    for (std::string_view line : {texts::kBannerNeeds, texts::kBannerStep1, texts::kBannerStep2, texts::kBannerStep3})
      Memo1.Append(TLogKind::Notice, line);
    Memo1.Append(TLogKind::Separator, texts::kSeparator);
  }
  if (Settings_.PasswordUnusable)
    Memo1.Append(TLogKind::Notice, Joined({texts::kPasswordUnusableBefore, Settings_.SettingsFile, texts::kPasswordUnusableAfter}));
  if (Settings_.AddressUnusable)
    Memo1.Append(TLogKind::Notice, Joined({texts::kAddressUnusableBefore, Settings_.SettingsFile, texts::kAddressUnusableAfter}));
  if (!Settings_.Address.empty()) Edit1.SetText(Settings_.Address);

  Commands = std::make_unique<std::vector<std::string>>(std::begin(kScript), std::end(kScript));
  CommandIndex = 0;
}

std::string TForm1::GetLocalIPAddress() { return LocalIPv4Address(*Settings_.Resolver); }

void TForm1::BitBtn1Click(TComponent&) {
  // The button is disabled while a session runs; a click that comes anyway is not a press.
  if (!Telnet1.IsConnected()) Step(TPressEvent::Press);
}

// One session of a press: the first, or the second after a first cut short; the same limits.
void TForm1::StartSession() {
  CommandIndex = 0;
  LoginSent = false;
  PasswordSent = false;
  Telnet1.Terminal = kTerminalType;
  Telnet1.Host = Edit1.Text();
  Telnet1.Port = kTelnetPort;
  Telnet1.WriteTimeout = Settings_.SilenceLimitMs;
  Telnet1.LifetimeLimit = Settings_.SessionLimitMs;
  // A player slow to say its first byte is waited for the whole silence limit on the first
  // connection; one that never learnt of it (our handshake's end lost) answers the fresh one
  // the client dials beside it at this limit.
  Telnet1.FirstWordLimit = Settings_.FirstWordLimitMs;
  Telnet1.Lookup = Settings_.Resolver->LookupIPv4;
  Received_.clear();
  ModuleListing_.clear();
  FailedModule_.reset();
  Telnet1.ReadTimeout = Settings_.SilenceLimitMs;
  // A failed connect, made here or on the reader, comes back through OnConnectFailed alone, with
  // what it met, and has moved the press on before its exception comes here, whatever raised it
  // (the system, the owner's lookup call, a reader that could not start). An exception that left
  // the press where it stood was never told: a fault of ours (a call refused while connected, or
  // made off the main thread), and it goes on.
  const TPressStep connecting = Press_.Step;
  try {
    if (Settings_.ConnectInBackground)
      Telnet1.BeginConnection(Settings_.ConnectLimitMs);
    else
      Telnet1.OpenConnection(Settings_.ConnectLimitMs);
  } catch (...) {
    if (Press_.Step == connecting) throw;
  }
}

void TForm1::ConnectFailed(TConnectFailure Failure) {
  Step(TPressEvent::ConnectFailed, TConnectionEnd::ConnectFailed, Failure);
}

TSessionFacts TForm1::Facts(TPressEvent Event) const {
  // Only the end, the connect's failure and the typed answer read them: a read stays cheap.
  if (Event != TPressEvent::Ended && Event != TPressEvent::ConnectFailed && Event != TPressEvent::AnswerUnusable)
    return {};
  const bool scriptSent = Commands && CommandIndex == std::ssize(*Commands);
  return {.ModuleSent = CommandIndex > 0,
          .ScriptSent = scriptSent,
          .PasswordLast = PasswordSent && CommandIndex == 0,
          .ModuleFailed = FailedModule_.has_value(),
          .AllListed = scriptSent && MissingModules(ModuleListing_).empty(),
          .MaySearch = Settings_.SearchAfterFailedConnect,
          .MayAsk = View_.AsksForPassword()};
}

TPressMove TForm1::Step(TPressEvent Event, TConnectionEnd End, TConnectFailure Failure) {
  std::optional<TPressMove> move = NextPressMove(Press_, Event, Facts(Event), End);
  if (!move) return {Press_};  // a pair that cannot happen: nothing changes
  Press_ = move->State;
  if (!WaitsOnQueue(Press_.Step)) Queued_.Drop();
  if (move->Outcome) Outcome_ = *move->Outcome;
  for (TPressLine line : move->Lines) Write(line, Failure);
  Do(move->Act);
  return std::move(*move);
}

// Each line in the user's words; every line is named, with no default, so that a new one cannot
// go unworded.
void TForm1::Write(TPressLine Line, TConnectFailure Failure) {
  const std::string_view file = Settings_.SettingsFile.empty() ? texts::kSettingsFileUnknown : Settings_.SettingsFile;
  switch (Line) {
    case TPressLine::LastWords:
      if (const std::string last = Shown(Received_, true); !last.empty()) Memo1.Append(TLogKind::PlayerText, last);
      return;
    case TPressLine::PlayerText: return Memo1.Append(TLogKind::PlayerText, Shown(Received_));
    case TPressLine::Silence:
      return Memo1.Append(TLogKind::Reason, LimitLine(texts::kSilenceStart, Settings_.SilenceLimitMs, texts::kSilenceEnd));
    case TPressLine::SessionLimit:
      return Memo1.Append(TLogKind::Reason,
                          LimitLine(texts::kSessionLimitStart, Settings_.SessionLimitMs, texts::kSessionLimitEnd));
    case TPressLine::PasswordRefused:
      return Memo1.Append(TLogKind::Reason, Joined({texts::kPasswordRefusedStart, file, texts::kPasswordRefusedEnd}));
    case TPressLine::SessionRetry: return Memo1.Append(TLogKind::Notice, texts::kSessionRetry);
    case TPressLine::Interrupted: return Memo1.Append(TLogKind::Outcome, texts::kInterrupted);
    case TPressLine::ModuleFailed:
      return Memo1.Append(TLogKind::Outcome, ModuleFailureLine(FailedModule_->Module, FailedModule_->Unload,
                                                               FailedModule_->Words, Settings_.ConsoleWording));
    case TPressLine::ModulesMissing:
      return Memo1.Append(TLogKind::Outcome, ModulesMissingLine(MissingModules(ModuleListing_)));
    case TPressLine::Restarted: return Memo1.Append(TLogKind::Outcome, texts::kRestarted);
    // The fixed line, then the cause in the user's words; the client's message is not theirs.
    case TPressLine::ConnectFailed: return Memo1.Append(TLogKind::Outcome, texts::kConnectFailed);
    case TPressLine::ConnectCause: return Memo1.Append(TLogKind::Reason, ConnectFailureCause(Failure, Telnet1.Host, *Settings_.Resolver, Settings_.ConnectLimitMs));
    case TPressLine::MayBeWithoutNdas:
      return Memo1.Append(TLogKind::Advice, Settings_.ConsoleWording ? texts::kMayBeWithoutNdasCli : texts::kMayBeWithoutNdas);
    case TPressLine::Separator: return Memo1.Append(TLogKind::Separator, texts::kSeparator);
    case TPressLine::PasswordUnusable: return Memo1.Append(TLogKind::Reason, texts::kPasswordTypedUnusable);
    case TPressLine::PasswordRetry: return Memo1.Append(TLogKind::Notice, texts::kPasswordRetry);
  }
}

void TForm1::Do(TPressAct Act) {
  switch (Act) {
    case TPressAct::None:
    case TPressAct::Answer: return;  // the read's handler answers, with the read
    case TPressAct::StartPress:
      Search_.reset();  // over by now: the button is enabled only once it has finished
      BitBtn1.SetEnabled(false);
      View_.SetBusyCursor(true);
      return StartSession();
    case TPressAct::StartSession: return StartSession();
    case TPressAct::Abort: return Telnet1.AbortConnection();
    case TPressAct::QueueRetry:
      // Not from here: the reader waits for this handler, and a connect would wait for the reader.
      // The ended reader goes first, as for a fresh connection: a close or an interrupt queued
      // behind this then drops the second session instead of running in its connect.
      return Queued_.Queue([this] { Step(TPressEvent::Due); });
    case TPressAct::QueueAsk: return AskForPassword();
    case TPressAct::OpenQuestion: return OpenQuestion();
    case TPressAct::Search:
      if (!StartSearch()) Step(TPressEvent::NoSearch);
      return;
    case TPressAct::EndPress:
      BitBtn1.SetEnabled(true);
      View_.SetBusyCursor(false);
      return;
    case TPressAct::CloseClient:
      Search_.reset();  // at once, whatever it has found
      Queued_.Drop();   // no second session, and no question either
      return Telnet1.CloseConnection();  // its end notice tells what the session left
  }
}

// Looks for the player on this computer's networks; false when nothing is searched. The window
// stays busy until the search's end.
bool TForm1::StartSearch() {
  // The search gets its limits and networks alone: it sends no name nor password.
  auto search = std::make_unique<TWindowSearch>(
      TSearchPlan{Settings_.Search,
                  Settings_.SearchInterfaces ? Settings_.SearchInterfaces() : std::vector<TIPv4Interface>(),
                  Settings_.SearchRun},
      TWindowSearch::TWindow{.Log = [this](std::string_view Line) { Memo1.Append(TLogKind::Notice, Line); },
                             .Shown = [this](std::string_view Text) { return Shown(Text); },
                             .Field = [this] { return Edit1.Text(); },
                             .SetField = [this](std::string_view Address) { Edit1.SetText(Address); },
                             .Ended = [this] { Step(TPressEvent::SearchOver); },
                             .SettingsFile = Settings_.SettingsFile});
  if (!search->Start()) return false;
  Search_ = std::move(search);
  return true;
}

// The player's text as the log shows it: trimmed, and never with the password in it (an echo,
// an error message that quotes it). At a session's end the text may stop inside an echo. The
// text since the password went out, up to the first command, starts with the player's echo.
std::string TForm1::Shown(std::string_view Text, bool CutShort) const {
  const bool echoFirst = PasswordSent && CommandIndex == 0;
  return std::string(TrimmedAsShown(PasswordMasked(Text, Settings_.Password, texts::kPasswordMask, echoFirst, CutShort)));
}

// After the password went out, a login or password prompt before any shell prompt asks again:
// the password was refused.
bool TForm1::PasswordRefused() const {
  return PasswordSent && CommandIndex == 0 &&
         (EndsWithLoginPrompt(Received_) || EndsWithPrompt(Received_, kPasswordPrompt));
}

// The first module command whose answer says it failed is kept; the script still runs to its end.
void TForm1::ReadAnswer(std::string_view Command) {
  if (FailedModule_) return;
  const std::optional<TModuleFailure> failed = ModuleCommandFailed(Received_, Command, *Commands, CommandIndex);
  if (!failed) return;
  FailedModule_ = TFailedModule{failed->Module, failed->Unload,
                                Shortened(OneLine(Shown(failed->Answer)), kQuotedWordsLimit, texts::kCutMark,
                                          texts::kPasswordMask)};
}

// The line goes out, then the log shows the text it answers and what was sent; the next answer
// looks only at what comes after.
void TForm1::Answer(std::string_view Line, std::string_view Logged) {
  Telnet1.SendLine(Line);
  Memo1.Append(TLogKind::Answer, Joined({Shown(Received_), Logged}));
  Received_.clear();
}

// Any byte, a negotiation too, tells the press that the player is there; a text is answered.
void TForm1::Telnet1DataAvailable(TComponent&, const std::string& Buffer) {
  if (Step(Buffer.empty() ? TPressEvent::Negotiation : TPressEvent::Text).Act == TPressAct::Answer) AnswerPrompts(Buffer);
}

// How the network cuts the player's text into reads means nothing: each read is added to the
// text since the last answer, and the prompts are looked for in all of it.
void TForm1::AnswerPrompts(const std::string& Buffer) {
  // The text before this read held no shell prompt still to answer, so only the new bytes and
  // the pattern's length before them are searched: a read a byte long costs a byte's work.
  const std::size_t searchFrom = Received_.size() - std::min(Received_.size(), kShellPrompt.size() - 1);
  Received_ += Buffer;
  // Everything after "lsmod" went out is its listing, up to the close: a line that only looks
  // like the prompt cannot end it early. The listing comes first; past the limit nothing more.
  if (Commands && Sent(*Commands, CommandIndex, kListModulesCommand) && ModuleListing_.size() < kReceivedTextLimit)
    ModuleListing_.append(Buffer, 0, kReceivedTextLimit - ModuleListing_.size());
  const std::string_view fresh = std::string_view(Received_).substr(searchFrom);
  const bool shellPrompt = Holds(fresh, kShellPrompt);
  // Halved when full, so that a player that never prompts costs no copy per read; never through
  // an echo of the password, whose kept part the mask would no longer know.
  if (Received_.size() > kReceivedTextLimit)
    Received_ = HalvedOutsideSecret(Received_, Received_.size() - kReceivedTextLimit / 2, Settings_.Password);

  if (PasswordRefused()) {
    Step(TPressEvent::Refusal);  // said, and the connection closed; its end step follows
    Received_.clear();
    return;
  }
  // The user name and the password only where a prompt waits for them, the password only after
  // the user name: a notice or greeting that mentions either word gets nothing typed in.
  if (!LoginSent && EndsWithLoginPrompt(Received_)) {
    Answer(kUserName, kUserName);
    LoginSent = true;
  } else if (LoginSent && !PasswordSent && EndsWithPrompt(Received_, kPasswordPrompt)) {
    Answer(Settings_.Password, "");  // never the password
    PasswordSent = true;
  } else if (shellPrompt && CommandIndex < std::ssize(*Commands)) {
    const std::string& command = (*Commands)[CommandIndex];
    if (CommandIndex > 0) ReadAnswer((*Commands)[CommandIndex - 1]);
    Answer(command, command);
    ++CommandIndex;
  }
}

// The user leaves: no second session and no question; the end step tells what the first left.
void TForm1::FormClose(TComponent&) { Step(TPressEvent::Close); }

bool TForm1::ForgoRetry() { return Step(TPressEvent::Interrupt).EndsNow; }

void TForm1::Telnet1Disconnected(TComponent&) {
  Step(TPressEvent::Ended, Telnet1.End());
  Received_.clear();
}
