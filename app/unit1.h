// The main window Form1: its controls, the banner, the local address, and the restart session.
// Everything here runs on the main thread; the telnet client hands its events over to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1_settings.h"
#include "app/layout.h"
#include "app/player_finder.h"
#include "app/press_steps.h"
#include "app/queued_step.h"
#include "platform/component.h"
#include "platform/net/local_address.h"
#include "platform/ui/form_view.h"
#include "telnet/player_search.h"
#include "telnet/telnet.h"

// Handles on the front end's widgets: each knows its control by the stored layout's name and
// reaches that control, and no other, through the view.
class TControl : public TComponent {
 public:
  TControl(TFormView& View, std::string_view Name) : View_(View), Name_(Name) {}
  std::string_view Name() const { return Name_; }

 protected:
  TFormView& View_;
  std::string_view Name_;  // a literal: it lives as long as the program
};

class TStatusBar : public TControl { using TControl::TControl; };
class TPanel : public TControl { using TControl::TControl; };
class TLabel : public TControl { using TControl::TControl; };
class TImage : public TControl { using TControl::TControl; };

class TMemo : public TControl {
 public:
  using TControl::TControl;
  void Append(TLogKind Kind, std::string_view Line) { View_.AppendLog(Name_, Kind, Line); }
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  std::string Text() const { return View_.Text(Name_); }
  void SetText(std::string_view Text) { View_.SetText(Name_, Text); }
};

class TBitBtn : public TControl {
 public:
  using TControl::TControl;
  void SetEnabled(bool Enabled) { View_.SetEnabled(Name_, Enabled); }
};

class TForm1 : public TComponent {
 public:
  TForm1(TFormView& View, TForm1Settings Settings);

  TStatusBar StatusBar1;
  TPanel Panel1;
  TMemo Memo1;
  TBitBtn BitBtn1;
  TBitBtn BitBtn2;
  TEdit Edit1;
  TLabel Label1;
  TTelnet Telnet1;
  TImage Image1;

  // The restart session; touched on the main thread only.
  bool LoginSent = false;
  bool PasswordSent = false;
  std::unique_ptr<std::vector<std::string>> Commands;
  std::int32_t CommandIndex = 0;

  // How the last session ended; the console front end turns it into its exit status.
  using TOutcome = TPressOutcome;
  TOutcome Outcome() const { return Outcome_; }

  // Whether this press has sent a module command: the player may be without NDAS until the
  // script has run to its end. A second session after a cut-short first counts as begun.
  bool ScriptBegun() const { return CommandIndex > 0 || RetryUnderWay(Press_.Step); }
  // The user interrupted (the console program's Ctrl+C): no session of this press is started
  // again, and one about to start again ends here instead, as does a second session whose
  // player has not said a word yet. Returns whether the press ends so, without running on.
  bool ForgoRetry();

  void BitBtn2Click(TComponent& Sender);
  void FormCreate(TComponent& Sender);
  void BitBtn1Click(TComponent& Sender);
  void Telnet1DataAvailable(TComponent& Sender, const std::string& Buffer);
  void FormClose(TComponent& Sender);
  void Telnet1Disconnected(TComponent& Sender);

  // The front ends' entry points, dispatched through the stored layout's bindings.
  void Created() { (this->*kForm1Layout.OnCreate)(*this); }
  void Closing() { (this->*kForm1Layout.OnClose)(*this); }
  void Click(std::string_view Control);

 private:
  std::string GetLocalIPAddress();
  void ConnectFailed(TConnectFailure Failure);
  bool PasswordRefused() const;
  std::string Shown(std::string_view Text, bool CutShort = false) const;
  void Answer(std::string_view Line, std::string_view Logged);
  void StartSession();
  void ReadAnswer(std::string_view Command);
  void AnswerPrompts(const std::string& Buffer);
  // The press's event: the move its state machine gives, its lines written and its act done.
  // Failure goes with ConnectFailed, End with Ended.
  TPressMove Step(TPressEvent Event, TConnectionEnd End = TConnectionEnd::None, TConnectFailure Failure = {});
  TSessionFacts Facts(TPressEvent Event) const;
  void Write(TPressLine Line, TConnectFailure Failure);
  void Do(TPressAct Act);
  // A password the player refused is asked for in the window (app/password_ask.cpp).
  void AskForPassword();
  void OpenQuestion();
  void PasswordAnswered(std::optional<std::u16string> Typed);
  bool StartSearch();

  TFormView& View_;
  TForm1Settings Settings_;
  // The player's text since the last answer, bounded; and everything it printed after "lsmod"
  // went out, up to the close (its first kReceivedTextLimit bytes). Main thread.
  std::string Received_;
  std::string ModuleListing_;
  TOutcome Outcome_ = TOutcome::None;
  // The first module command of this session whose answer said it failed, the player's words as
  // the log shows them (one line, cut to kQuotedWordsLimit).
  struct TFailedModule {
    std::string Module;
    bool Unload = false;
    std::string Words;
  };
  std::optional<TFailedModule> FailedModule_;
  // Where the press stands (app/press_steps.h), and the step it has queued after the ended reader:
  // the second session, or the question for the refused password.
  TPressState Press_;
  TQueuedStep Queued_{Telnet1};
  // The search after a failed connect; kept until the next press or the close, which ends it.
  std::unique_ptr<TWindowSearch> Search_;
};
