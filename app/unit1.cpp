// Form1's handlers: the banner at creation, the restart session, and the close.
// Main thread only; the telnet client delivers its events here through RunOnMainThread.
#include "app/unit1.h"

#include <algorithm>
#include <utility>

#include "app/connect_failure.h"
#include "app/module_answers.h"
#include "app/player_text.h"
#include "app/texts.h"
#include "base/text.h"
#include "platform/net/local_networks.h"
#include "platform/thread/main_thread.h"
#include "telnet/player_prompts.h"

namespace {

constexpr std::string_view kUserName = "root";
constexpr std::string_view kPasswordPrompt = "ssword:";  // Password: and password: alike
constexpr std::string_view kShellPrompt = "root]:~#";

// The script's line whose output must show the modules loaded again.
constexpr std::string_view kListModulesCommand = "lsmod";

// Unloads the three modules top-down, loads them bottom-up, shows the result, ends the shell.
constexpr std::string_view kScript[] = {
    "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    kListModulesCommand,       "exit",
};

// What "lsmod" must list once the script has loaded them again.
constexpr std::string_view kNdasModules[] = {"ndas_sal", "ndas_core", "ndas_emu"};
// The player's text since the last answer is kept up to this much, enough for any banner's end
// and any module list; of a player that prints more without a prompt only the newest is kept.
constexpr std::size_t kReceivedTextLimit = 64 * 1024;

// The module commands, each followed by its module's name ("ndas_emu", "ndas_sal.o").
constexpr std::string_view kUnloadCommand = "/sbin/rmmod ";
constexpr std::string_view kLoadCommand = "/sbin/insmod ";
constexpr std::string_view kModuleFileSuffix = ".o";

bool Holds(std::string_view text, std::string_view pattern) {
  return text.find(pattern) != std::string_view::npos;
}

// Whether Command is among the first Count commands of the script, that is, has gone out.
bool Sent(const std::vector<std::string>& commands, std::int32_t count, std::string_view command) {
  return std::find(commands.begin(), commands.begin() + count, command) != commands.begin() + count;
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
  if (Telnet1.IsConnected() || Asking_) return;
  Search_.reset();  // over by now: the button is enabled only once it has finished
  BitBtn1.SetEnabled(false);
  View_.SetBusyCursor(true);
  Retrying_ = false;
  RetryForbidden_ = false;
  *RetryPending_ = false;
  StartSession();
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
  FailedModule_.clear();
  FailedAnswer_.clear();
  FailedUnload_ = false;
  Outcome_ = TOutcome::None;
  Refused_ = false;
  Spoke_ = false;
  ForgoneConnect_ = false;
  Telnet1.ReadTimeout = Settings_.SilenceLimitMs;
  // A failed connect, made here or on the reader, comes back through OnConnectFailed alone, with
  // what it met; the exception that follows it here has been told.
  try {
    if (Settings_.ConnectInBackground)
      Telnet1.BeginConnection(Settings_.ConnectLimitMs);
    else
      Telnet1.OpenConnection(Settings_.ConnectLimitMs);
  } catch (...) {
    // A call refused before any connect (the client still connected) cannot come from a press,
    // which does nothing while connected, nor from the second session, which starts after the
    // first one's end. Should one come anyway, no connect was tried and nothing failed to tell:
    // the window only goes back to idle.
    if (Outcome_ == TOutcome::None) EndPress();
  }
}

void TForm1::ConnectFailed(TConnectFailure Failure) {
  // The interrupt cut the second session's connect short: its end is the interrupt's.
  if (std::exchange(ForgoneConnect_, false)) {
    Memo1.Append(TLogKind::Outcome, texts::kInterrupted);
    Memo1.Append(TLogKind::Advice, Settings_.ConsoleWording ? texts::kMayBeWithoutNdasCli : texts::kMayBeWithoutNdas);
    Memo1.Append(TLogKind::Separator, texts::kSeparator);
    Outcome_ = TOutcome::Interrupted;
    EndPress();
    return;
  }
  // The fixed line, then the cause in the user's words; the client's message is not theirs.
  Memo1.Append(TLogKind::Outcome, texts::kConnectFailed);
  Memo1.Append(TLogKind::Reason, ConnectFailureCause(Failure, Telnet1.Host, *Settings_.Resolver, Settings_.ConnectLimitMs));
  Outcome_ = TOutcome::NotConnected;
  if (Retrying_) {
    // The player answered a moment ago: no search, but the first session's modules are out.
    Memo1.Append(TLogKind::Advice, Settings_.ConsoleWording ? texts::kMayBeWithoutNdasCli : texts::kMayBeWithoutNdas);
    EndPress();
    return;
  }
  // The window stays busy while it looks for the player.
  if (Settings_.SearchAfterFailedConnect && StartSearch()) return;
  EndPress();
}

void TForm1::EndPress() {
  Retrying_ = false;
  BitBtn1.SetEnabled(true);
  View_.SetBusyCursor(false);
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
                             .Ended =
                                 [this] {
                                   BitBtn1.SetEnabled(true);
                                   View_.SetBusyCursor(false);
                                 },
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
  const bool unload = Command.starts_with(kUnloadCommand);
  if (!FailedModule_.empty() || !(unload || Command.starts_with(kLoadCommand))) return;
  const std::string_view answer = CommandAnswer(Received_, Command, kShellPrompt);
  // The modules unloaded so far in this session, this one too: a note that one is absent may
  // come late, after a line that looked like the prompt.
  std::vector<std::string_view> unloaded;
  for (std::int32_t i = 0; i < CommandIndex; ++i) {
    const std::string_view sent = (*Commands)[i];
    if (sent.starts_with(kUnloadCommand)) unloaded.push_back(sent.substr(kUnloadCommand.size()));
  }
  if (!(unload ? UnloadFailed(answer, unloaded) : LoadFailed(answer))) return;
  std::string_view module = Command.substr(unload ? kUnloadCommand.size() : kLoadCommand.size());
  if (!unload && module.ends_with(kModuleFileSuffix)) module.remove_suffix(kModuleFileSuffix.size());
  FailedModule_ = module;
  FailedUnload_ = unload;
  FailedAnswer_ = Shortened(OneLine(Shown(answer)), kQuotedWordsLimit, texts::kCutMark, texts::kPasswordMask);
}

std::string TForm1::ModuleFailureLine() const {
  return Joined({texts::kModuleFailedStart, FailedModule_,
                 FailedUnload_ ? texts::kModuleNotUnloadedMiddle : texts::kModuleNotReloadedMiddle, FailedAnswer_,
                 Settings_.ConsoleWording ? texts::kModuleFailedEndCli : texts::kModuleFailedEnd});
}

std::vector<std::string_view> TForm1::MissingModules() const {
  std::vector<std::string_view> missing;
  for (std::string_view module : kNdasModules)
    if (!ListsModule(ModuleListing_, module)) missing.push_back(module);
  return missing;
}

// The line goes out, then the log shows the text it answers and what was sent; the next answer
// looks only at what comes after.
void TForm1::Answer(std::string_view Line, std::string_view Logged) {
  Telnet1.SendLine(Line);
  Memo1.Append(TLogKind::Answer, Joined({Shown(Received_), Logged}));
  Received_.clear();
}

// How the network cuts the player's text into reads means nothing: each read is added to the
// text since the last answer, and the prompts are looked for in all of it.
void TForm1::Telnet1DataAvailable(TComponent&, const std::string& Buffer) {
  // Any byte, a negotiation too (it leaves an empty text): the player is there.
  Spoke_ = true;
  if (Buffer.empty()) return;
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
    // Waiting would leave the user with a busy window and no reason: say it and hang up. The
    // end step follows once the reader has noticed the close.
    Memo1.Append(TLogKind::PlayerText, Shown(Received_));
    Received_.clear();
    const std::string_view file =
        Settings_.SettingsFile.empty() ? texts::kSettingsFileUnknown : Settings_.SettingsFile;
    Memo1.Append(TLogKind::Reason, Joined({texts::kPasswordRefusedStart, file, texts::kPasswordRefusedEnd}));
    RetryForbidden_ = true;
    Refused_ = true;
    Telnet1.AbortConnection();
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

void TForm1::FormClose(TComponent&) {
  Search_.reset();  // at once, whatever it has found
  // The user leaves: no second session; the end step below tells what the first left.
  RetryForbidden_ = true;
  *RetryPending_ = false;
  Closed_ = true;  // and no question about the password either
  *AskPending_ = false;
  Telnet1.CloseConnection();
}

bool TForm1::ForgoRetry() {
  RetryForbidden_ = true;
  // The second session's player has said nothing yet, so nothing of its script has gone out:
  // waiting on would only end in the silence lines. It ends now, as our close; a connect still
  // under way ends the same way (ForgoneConnect_).
  if (Retrying_ && !Spoke_ && Outcome_ == TOutcome::None && !*RetryPending_) {
    ForgoneConnect_ = true;
    Telnet1.AbortConnection();
    return true;
  }
  if (!std::exchange(*RetryPending_, false)) return false;
  // The second session had not begun: the first one's end is the press's.
  Memo1.Append(TLogKind::Outcome, texts::kInterrupted);
  Memo1.Append(TLogKind::Advice, Settings_.ConsoleWording ? texts::kMayBeWithoutNdasCli : texts::kMayBeWithoutNdas);
  Memo1.Append(TLogKind::Separator, texts::kSeparator);
  Outcome_ = TOutcome::Interrupted;
  EndPress();
  return true;
}

void TForm1::Telnet1Disconnected(TComponent&) {
  // Success is claimed only when the whole script went out in this session and lsmod listed
  // every module it loaded again.
  const bool scriptSent = Commands && CommandIndex == std::ssize(*Commands);
  // Cut short, the player's last words are often the reason: an error, a refusal.
  if (!scriptSent) {
    const std::string last = Shown(Received_, true);
    if (!last.empty()) Memo1.Append(TLogKind::PlayerText, last);
  }
  Received_.clear();
  ForgoneConnect_ = false;
  const TConnectionEnd end = Telnet1.End();
  switch (end) {
    case TConnectionEnd::Silence:
    case TConnectionEnd::SendStalled:  // a player that stopped reading is as silent
      Memo1.Append(TLogKind::Reason, LimitLine(texts::kSilenceStart, Settings_.SilenceLimitMs, texts::kSilenceEnd));
      break;
    case TConnectionEnd::TimeLimit:
      Memo1.Append(TLogKind::Reason, LimitLine(texts::kSessionLimitStart, Settings_.SessionLimitMs, texts::kSessionLimitEnd));
      break;
    default:  // the player's close or ours, a reset: the lines below say what it left
      break;
  }
  const bool endedByPlayer = end == TConnectionEnd::ClosedByPeer || end == TConnectionEnd::Reset;
  // The player hung up on the password before any shell prompt: it refused it, whether it said
  // "Login incorrect" first or not.
  if (!RetryForbidden_ && PasswordSent && CommandIndex == 0 && endedByPlayer) {
    const std::string_view file =
        Settings_.SettingsFile.empty() ? texts::kSettingsFileUnknown : Settings_.SettingsFile;
    Memo1.Append(TLogKind::Reason, Joined({texts::kPasswordRefusedStart, file, texts::kPasswordRefusedEnd}));
    RetryForbidden_ = true;
    Refused_ = true;
  }
  // Cut short after a module went out: once, at once, the whole script again, so that nobody
  // has to press again (nobody is there under a scheduler). Our own close is the user's.
  if (!scriptSent && CommandIndex > 0 && !Retrying_ && !RetryForbidden_ && end != TConnectionEnd::ClosedByUs) {
    Memo1.Append(TLogKind::Notice, texts::kSessionRetry);
    Outcome_ = TOutcome::Interrupted;
    Retrying_ = true;
    *RetryPending_ = true;
    // Not from here: the reader waits for this handler, and a connect would wait for the reader.
    // The ended reader goes first, as for a fresh connection: a close or an interrupt queued
    // behind this then cancels the second session instead of running in its connect.
    mainthread::Post([this, pending = std::weak_ptr<bool>(RetryPending_)] {
      const std::shared_ptr<bool> held = pending.lock();
      if (!held || !*held) return;
      Telnet1.ReleaseEndedReader();
      if (!std::exchange(*held, false)) return;
      StartSession();
    });
    return;
  }
  const std::vector<std::string_view> missing = scriptSent ? MissingModules() : std::vector<std::string_view>();
  if (!scriptSent) {
    Memo1.Append(TLogKind::Outcome, texts::kInterrupted);
    Outcome_ = TOutcome::Interrupted;
  } else if (!FailedModule_.empty()) {
    Memo1.Append(TLogKind::Outcome, ModuleFailureLine());
    Outcome_ = TOutcome::NotRestarted;
  } else if (!missing.empty()) {
    const std::string_view start = missing.size() > 1 ? texts::kModulesMissingStart : texts::kModuleMissingStart;
    const std::string names = JoinedList(missing, ", ", [](std::string_view m) { return m; });
    Memo1.Append(TLogKind::Outcome, Joined({start, names, texts::kModulesMissingEnd}));
    Outcome_ = TOutcome::NotRestarted;
  } else {
    Memo1.Append(TLogKind::Outcome, texts::kRestarted);
    Outcome_ = TOutcome::Restarted;
  }
  // Once a module command went out, anything short of lsmod's word leaves the player perhaps
  // without NDAS: the user must know to run the script again. A module that stayed in, with all
  // three listed, has its own line above.
  const bool allListed = scriptSent && missing.empty();
  if ((CommandIndex > 0 || Retrying_) && Outcome_ != TOutcome::Restarted && !allListed)
    Memo1.Append(TLogKind::Advice, Settings_.ConsoleWording ? texts::kMayBeWithoutNdasCli : texts::kMayBeWithoutNdas);
  Memo1.Append(TLogKind::Separator, texts::kSeparator);
  if (AskForPassword()) return;
  EndPress();
}
