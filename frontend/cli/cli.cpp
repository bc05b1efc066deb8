// The console front end: parses the command line, runs one TForm1 per address with a view that
// prints its log entries, pumps the main thread until every session is over, and turns the
// sessions' outcomes into the exit status. Main thread.
#include "frontend/cli/cli.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/settings.h"
#include "app/texts.h"
#include "app/unit1.h"
#include "app/version.h"
#include "platform/net/local_address.h"
#include "platform/thread/main_thread.h"
#include "platform/ui/cp1251.h"
#include "platform/ui/form_view.h"
#include "platform/ui/log_text.h"

namespace {

constexpr std::chrono::milliseconds kPumpSlice{100};

std::u16string Ascii(std::string_view Text) { return std::u16string(Text.begin(), Text.end()); }

// A window without a screen: the address it was given, the start button's state, and every log
// entry after the banner printed as lines, prefixed with the address when there are several.
class TCliView : public TFormView {
 public:
  TCliView(std::string Address, std::u16string Prefix, TCliOutput& Out)
      : Address_(std::move(Address)), Prefix_(std::move(Prefix)), Out_(Out) {}

  void AppendLog(std::string_view Bytes) override {
    if (Muted) return;
    if (!PastBanner_) {
      // The banner is the window's greeting, not news: it ends with the first separator.
      PastBanner_ = Bytes == texts::kSeparator;
      return;
    }
    for (const std::u16string& line : logview::DisplayLines(Bytes)) Out_.Line(Prefix_ + line);
  }
  std::string AddressText() const override { return Address_; }
  void SetStartEnabled(bool Enabled) override { Idle = Enabled; }
  void SetBusyCursor(bool) override {}
  void CloseWindow() override {}

  bool Muted = false;
  bool Idle = true;

 private:
  std::string Address_;
  std::u16string Prefix_;
  TCliOutput& Out_;
  bool PastBanner_ = false;
};

// The banner is not printed, so its address is not looked up; the networks still are, for the
// line that says an address lies outside them.
const TResolverCalls& QuietResolver() {
  static const TResolverCalls calls = [] {
    TResolverCalls c = SystemResolverCalls();
    c.Startup = [] { return false; };
    return c;
  }();
  return calls;
}

struct TPlayer {
  TPlayer(std::string Address, std::u16string Prefix, TCliOutput& Out, TForm1Settings Settings)
      : View(std::move(Address), std::move(Prefix), Out), Form(View, std::move(Settings)) {}
  TCliView View;
  TForm1 Form;
};

int StatusOf(TForm1::TOutcome Outcome) {
  switch (Outcome) {
    case TForm1::TOutcome::Restarted: return kExitRestarted;
    case TForm1::TOutcome::NotConnected: return kExitUnreachable;
    default: return kExitNotRestarted;
  }
}

void PrintCp1251(TCliOutput& Out, std::string_view Bytes) {
  for (const std::u16string& line : logview::DisplayLines(Bytes)) Out.Line(line);
}

int Usage(TCliOutput& Errors, std::string_view ProblemCp1251, std::string_view Detail) {
  std::string line(ProblemCp1251);
  line += Detail;
  PrintCp1251(Errors, line);
  PrintCp1251(Errors, texts::kCliSeeHelp);
  return kExitUsage;
}

}  // namespace

int RunCli(const std::vector<std::string>& Args, TCliOutput& Out, TCliOutput& Errors,
           const std::function<void(TForm1Settings&)>& Adjust) {
  std::optional<std::filesystem::path> settingsFile;
  std::vector<std::string> addresses;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      addresses.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      PrintCp1251(Out, texts::kCliUsage);
      return kExitRestarted;
    } else if (arg == "--version") {
      Out.Line(Ascii(std::string(kProgramName) + "-cli " + std::string(kProgramVersion)));
      return kExitRestarted;
    } else if (arg == "--settings") {
      if (i + 1 == Args.size()) return Usage(Errors, texts::kCliNeedsValue, arg);
      settingsFile = std::filesystem::u8path(Args[++i]);
    } else {
      return Usage(Errors, texts::kCliUnknownOption, arg);
    }
  }
  if (addresses.empty()) return Usage(Errors, texts::kCliNoAddress, "");

  TForm1Settings settings = Form1SettingsFrom(settingsFile ? *settingsFile : SettingsPath());
  // A file named on the command line that is not there is a mistake worth a word.
  if (settingsFile && !std::filesystem::exists(*settingsFile)) settings.PasswordUnusable = true;
  settings.Resolver = &QuietResolver();
  if (Adjust) Adjust(settings);

  std::vector<std::unique_ptr<TPlayer>> players;
  for (const std::string& address : addresses) {
    const std::u16string prefix = addresses.size() > 1 ? cp1251::Decode(address) + u": " : u"";
    players.push_back(std::make_unique<TPlayer>(address, prefix, Out, settings));
    players.back()->Form.Created();
  }
  // Each connect is bounded; once made, the sessions run side by side on this thread.
  for (auto& p : players) p->Form.Click("BitBtn1");
  const auto running = [&] {
    for (auto& p : players)
      if (!p->View.Idle) return true;
    return false;
  };
  while (running()) mainthread::WaitAndRunPendingCalls(kPumpSlice);

  int status = kExitRestarted;
  for (auto& p : players) {
    status = std::max(status, StatusOf(p->Form.Outcome()));
    // The close's own end notice is no news: every session has ended already.
    p->View.Muted = true;
    p->Form.Closing();
  }
  return status;
}
