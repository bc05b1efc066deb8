// The console front end: parses the command line, runs one TForm1 per address with a view that
// prints its log entries, pumps the main thread until every session is over, and turns the
// sessions' outcomes into the exit status. Main thread; InterruptCli comes from another.
#include "frontend/cli/cli.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "app/layout.h"
#include "app/settings.h"
#include "app/texts.h"
#include "app/unit1.h"
#include "app/version.h"
#include "frontend/cli/cli_find.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"
#include "base/text.h"
#include "platform/ui/form_view.h"
#include "platform/ui/log_text.h"

namespace {

// Sessions under way at once, at most: each holds a socket and a thread, and the system's limits
// (1024 descriptors is a common one) must leave room for them, so that the program never makes
// "not enough resources" itself.
constexpr std::size_t kSessionsAtOnce = 256;

// The layout's controls the console stands in for, by their names.
constexpr std::string_view kLogView = layout::kMemo1;
constexpr std::string_view kAddressField = layout::kEdit1;
constexpr std::string_view kStartButton = layout::kBitBtn1;

// The settings file's option with its value in the same argument.
constexpr std::string_view kSettingsIs = "--settings=";

// A window without a screen (and without the banner): the address it was given, the start
// button's state, and every log entry printed as lines, prefixed with the address when there are
// several.
class TCliView : public TFormView {
 public:
  TCliView(std::string Address, std::u16string Prefix, TCliOutput& Out)
      : Address_(std::move(Address)), Prefix_(std::move(Prefix)), Out_(Out) {}

  void AppendLog(std::string_view Memo, TLogKind Kind, std::string_view Bytes) override {
    if (Muted || Memo != kLogView) return;
    if (Quiet) {
      // Only the press's end counts: the entries of its outcome, its reasons and its advice that
      // come last, one after another; any other entry ends the run that came before it.
      if (Kind == TLogKind::Separator) return;
      const bool ofTheEnd = OfTheEnd(Kind);
      if (!ofTheEnd || (!End.empty() && !OfTheEnd(End.back().Kind))) End.clear();
      End.push_back({Kind, std::string(Bytes)});
      return;
    }
    // The player's text never drives the terminal; the program's own texts hold no control byte.
    for (const std::u16string& line : logview::DisplayLines(Bytes)) Out_.Line(Prefix_ + logview::VisibleControls(line));
  }
  std::string Text(std::string_view Edit) const override { return Edit == kAddressField ? Address_ : std::string(); }
  void SetText(std::string_view Edit, std::string_view Bytes) override {
    if (Edit == kAddressField) Address_ = Bytes;
  }
  void SetEnabled(std::string_view Control, bool Enabled) override {
    if (Control == kStartButton) Idle = Enabled;
  }
  void SetBusyCursor(bool) override {}
  void CloseWindow() override {}

  static bool OfTheEnd(TLogKind Kind) {
    return Kind == TLogKind::Outcome || Kind == TLogKind::Reason || Kind == TLogKind::Advice;
  }

  bool Muted = false;
  bool Idle = true;
  bool Quiet = false;  // keep the press's end instead of printing the entries
  struct TEntry {
    TLogKind Kind;
    std::string Bytes;
  };
  // Quiet: the last run of outcome, reason and advice entries; else the last entry of another kind.
  std::vector<TEntry> End;

 private:
  std::string Address_;
  std::u16string Prefix_;
  TCliOutput& Out_;
};

struct TPlayer {
  TPlayer(std::string Address, std::u16string Prefix, TCliOutput& Out, TForm1Settings Settings)
      : View(std::move(Address), std::move(Prefix), Out), Form(View, std::move(Settings)) {}
  TCliView View;
  TForm1 Form;
  bool Running = false;
  std::optional<TForm1::TOutcome> Outcome;  // once its session has ended
};

// Every outcome is named, with no default, so that a new one cannot pass unstated.
int StatusOf(TForm1::TOutcome Outcome) {
  switch (Outcome) {
    case TForm1::TOutcome::Restarted: return kExitRestarted;
    case TForm1::TOutcome::NotConnected: return kExitUnreachable;
    case TForm1::TOutcome::NotRestarted:
    case TForm1::TOutcome::Interrupted:
    case TForm1::TOutcome::None: break;  // a session that told no outcome restarted nothing
  }
  return kExitNotRestarted;
}

void PrintCp1251(TCliOutput& Out, std::string_view Bytes) {
  for (const std::u16string& line : logview::DisplayLines(Bytes)) Out.Line(line);
}

// Standard error as the console's conventions want it: every line starts with the program's name.
class TNamedErrors : public TCliOutput {
 public:
  explicit TNamedErrors(TCliOutput& Errors) : Errors_(Errors) {}
  void Line(std::u16string_view Text) override {
    Errors_.Line(Ascii(std::string(kProgramName) + "-cli: ") + std::u16string(Text));
  }
  bool Flush(std::chrono::milliseconds Limit) override { return Errors_.Flush(Limit); }

 private:
  TCliOutput& Errors_;
};

std::u16string PathText(const std::filesystem::path& File) {
  const std::u8string bytes = File.u8string();
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The console's words for why the settings file was not read; nothing when it was. Every kind is
// named, with no default, so that a new one cannot go unworded.
std::optional<std::string_view> UnreadBecause(TSettingsFileRead Read) {
  switch (Read) {
    case TSettingsFileRead::Read: return std::nullopt;
    case TSettingsFileRead::Missing: return texts::kCliSettingsMissing;
    case TSettingsFileRead::NotAFile: return texts::kCliSettingsNotAFile;
    case TSettingsFileRead::NoAccess: return texts::kCliSettingsNoAccess;
    case TSettingsFileRead::TooBig:  // no settings file is that big: it was not read to its end
    case TSettingsFileRead::Failed: return texts::kCliSettingsReadFailed;
  }
  return texts::kCliSettingsReadFailed;
}

int Usage(TCliOutput& Errors, std::string_view ProblemCp1251, std::string_view DetailUtf8) {
  Errors.Line(cp1251::Decode(ProblemCp1251) + FromUtf8(DetailUtf8));
  PrintCp1251(Errors, texts::kCliSeeHelp);
  return kExitUsage;
}

// What makes two arguments one player: the same address, however it is written when it needs
// no lookup, else the same name in any letter case.
std::string PlayerKey(const std::string& Address) {
  std::uint32_t numeric = 0;
  if (HostWithoutLookup(Address, numeric)) return "#" + std::to_string(numeric);
  std::string key = Address;
  for (char& c : key) c = AsciiLowered(c);
  return key;
}

// The sessions of one run, and what interrupts have done to them. Main thread.
class TRun {
 public:
  TRun(TCliOutput& Out, TCliOutput& Errors) : Out_(Out), Errors_(Errors) { Current = this; }
  ~TRun() { Current = nullptr; }

  // The run InterruptCli acts on; main thread.
  static TRun* Current;

  std::vector<std::unique_ptr<TPlayer>> Players;
  std::vector<std::u16string> Prefixes;  // each player's address, as its quiet lines start
  int Interrupts = 0;
  int InterruptStatus = 0;

  // A session that has ended lets go of its socket and reader at once; its close's own end
  // notice is no news. Outside any handler of the session.
  static void End(TPlayer& p) {
    if (!p.Outcome) p.Outcome = p.Form.Outcome();
    p.Running = false;
    p.View.Muted = true;
    p.Form.Closing();
  }

  // Quiet: the one line that says how a session that ended by itself fared; a failure also on
  // standard error, with the player's address.
  void PrintOutcome(std::size_t Index) {
    const TPlayer& p = *Players[Index];
    if (!p.View.Quiet || p.View.End.empty()) return;
    const std::vector<TCliView::TEntry>& end = p.View.End;
    // A restart proved done needs no reason: it starts at its outcome.
    const bool restarted = p.Outcome == TForm1::TOutcome::Restarted;
    std::size_t from = 0;
    if (restarted)
      for (std::size_t i = 0; i < end.size(); ++i)
        if (end[i].Kind == TLogKind::Outcome) from = i;
    std::string line;
    for (std::size_t i = from; i < end.size(); ++i) line += (line.empty() ? "" : " ") + end[i].Bytes;
    const std::u16string text = logview::VisibleControls(cp1251::Decode(line));
    Out_.Line((Players.size() > 1 ? Prefixes[Index] : u"") + text);
    if (!restarted) Errors_.Line(Prefixes[Index] + text);
  }

  // At once, so that no queued reply of the player's gets in first: what has not begun its
  // script ends now; what has, only at the second interrupt.
  void Interrupt(int Status) {
    ++Interrupts;
    InterruptStatus = Status;
    // Whether a begun restart runs on to its end, and whether one ends now, cut short.
    bool finishing = false, cut = false;
    for (auto& p : Players) {
      if (!p->Running) continue;
      const bool begun = ScriptBegun(*p);
      // An interrupted run connects nobody again; a second session not yet begun, or whose player
      // has not spoken yet, ends here.
      const bool endsNow = p->Form.ForgoRetry();
      if (begun && (Interrupts >= 2 || endsNow))
        cut = true;
      else if (begun)
        finishing = true;
      if (Interrupts >= 2 || !begun) End(*p);
    }
    if (finishing)
      PrintCp1251(Errors_, texts::kCliInterruptFinishing);
    else if (cut)
      PrintCp1251(Errors_, texts::kCliInterruptedMidScript);
  }

 private:
  static bool ScriptBegun(const TPlayer& p) { return p.Form.ScriptBegun(); }
  TCliOutput& Out_;
  TCliOutput& Errors_;
};

TRun* TRun::Current = nullptr;

}  // namespace

void InterruptCli(int Status) {
  RunOnMainThread([Status] {
    if (TRun::Current) TRun::Current->Interrupt(Status);
    InterruptFind(Status);
  });
}

namespace {

int RunSessions(const std::vector<std::string>& Args, TCliOutput& Out, TCliOutput& Errors,
                const std::function<void(TForm1Settings&)>& Adjust) {
  std::optional<std::filesystem::path> settingsFile;
  std::vector<std::string> addresses;
  std::set<std::string> seen;
  bool optionsEnded = false;
  bool find = false;
  bool quiet = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // "/?" is how Windows programs are asked for help; "-?" its other spelling. Taken on every
    // platform, since neither could be an address.
    const bool help = arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?";
    if (!optionsEnded && help) {
      PrintCp1251(Out, texts::kCliUsage);
      return Out.Flush(kOutputDrainLimit) ? kExitOk : kExitOutputFailed;
    }
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (seen.insert(PlayerKey(arg)).second) {
        addresses.push_back(arg);
      } else {
        Errors.Line(cp1251::Decode(texts::kCliGivenTwice) + FromUtf8(arg));
      }
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--version") {
      Out.Line(Ascii(std::string(kProgramName) + "-cli " + std::string(kProgramVersion)));
      return Out.Flush(kOutputDrainLimit) ? kExitOk : kExitOutputFailed;
    } else if (arg == "--find") {
      find = true;
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--settings") {
      if (i + 1 == Args.size()) return Usage(Errors, texts::kCliNeedsValue, arg);
      settingsFile = std::filesystem::u8path(Args[++i]);
    } else if (arg.starts_with(kSettingsIs)) {
      if (arg.size() == kSettingsIs.size()) return Usage(Errors, texts::kCliNeedsValue, "--settings");
      settingsFile = std::filesystem::u8path(arg.substr(kSettingsIs.size()));
    } else {
      return Usage(Errors, texts::kCliUnknownOption, arg);
    }
  }
  if (find && !addresses.empty()) return Usage(Errors, texts::kCliFindWithAddress, addresses.front());

  const std::filesystem::path file = settingsFile ? *settingsFile : SettingsPath();
  TSettingsFile read = ReadSettingsFile(file);
  // A file named on the command line that cannot be read is a wrong call: the run would go on
  // with a password nobody chose.
  if (settingsFile)
    if (const std::optional<std::string_view> reason = UnreadBecause(read.Read))
      return Usage(Errors, texts::kCliSettingsUnreadable, Utf8(PathText(*settingsFile) + cp1251::Decode(*reason)));
  TForm1Settings settings = std::move(read.Settings);
  // It holds the player's root password.
  if (!file.empty() && SettingsReadableByOthers(file))
    Errors.Line(cp1251::Decode(texts::kCliSettingsOpenBefore) + PathText(file) +
                cp1251::Decode(texts::kCliSettingsOpenAfter) + PathText(file));
  // The banner is the window's greeting, not news.
  settings.ShowBanner = false;
  settings.ConnectInBackground = true;
  settings.ConsoleWording = true;
  // A failed connect says so and ends; the search runs on --find alone.
  settings.SearchAfterFailedConnect = false;
  if (Adjust) Adjust(settings);
  // The search gets its limits and networks alone, never the password.
  if (find)
    return RunFind({settings.Search,
                    settings.SearchInterfaces ? settings.SearchInterfaces() : std::vector<TIPv4Interface>(),
                    settings.SearchRun},
                   Out, Errors);
  // Without an address on the command line, the one the user keeps in the settings file.
  if (addresses.empty() && !settings.Address.empty()) addresses.push_back(Utf8(cp1251::Decode(settings.Address)));
  // Each session's address is its player's alone: the form would otherwise put the kept one in
  // its address field over the one it was given.
  settings.Address.clear();
  if (addresses.empty()) return Usage(Errors, texts::kCliNoAddress, "");

  TRun run(Out, Errors);
  for (const std::string& address : addresses) {
    const std::u16string prefix = addresses.size() > 1 ? FromUtf8(address) + u": " : u"";
    run.Players.push_back(std::make_unique<TPlayer>(address, prefix, Out, settings));
    run.Players.back()->View.Quiet = quiet;
    run.Prefixes.push_back(FromUtf8(address) + u": ");
    run.Players.back()->Form.Created();
  }
  // Every lookup and connect runs on its session's own reader, so all of them run side by side,
  // at most kSessionsAtOnce at a time; each session that ends makes room for the next.
  std::size_t next = 0;
  for (;;) {
    // Ending one session runs the calls queued meanwhile, which may end others: again until
    // none is left, or the wait below would sleep on a session that is over.
    for (bool ended = true; ended;) {
      ended = false;
      for (std::size_t i = 0; i < run.Players.size(); ++i)
        if (TPlayer& p = *run.Players[i]; p.Running && p.View.Idle) {
          TRun::End(p);
          run.PrintOutcome(i);
          ended = true;
        }
    }
    std::size_t running = 0;
    for (auto& p : run.Players) running += p->Running;
    for (; !run.Interrupts && running < kSessionsAtOnce && next < run.Players.size(); ++running) {
      TPlayer& p = *run.Players[next++];
      p.Running = true;
      p.Form.Click(kStartButton);
    }
    if (running == 0 && (run.Interrupts || next == run.Players.size())) break;
    mainthread::WaitAndRunPendingCalls(kPumpSlice);
  }

  if (run.Interrupts) return run.InterruptStatus;
  int status = kExitRestarted;
  for (auto& p : run.Players)
    if (p->Outcome) status = std::max(status, StatusOf(*p->Outcome));
  return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& Args, TCliOutput& Out, TCliOutput& Errors,
           const std::function<void(TForm1Settings&)>& Adjust) {
  TNamedErrors errors(Errors);
  const int status = RunSessions(Args, Out, errors, Adjust);
  // The lines still on their way, within a limit: a reader that takes none cannot hold the end.
  Out.Flush(kOutputDrainLimit);
  Errors.Flush(kOutputDrainLimit);
  return status;
}
