// The main window Form1: its controls, the banner, the local address, and the restart session.
// Everything here runs on the main thread; the telnet client hands its events over to it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1_settings.h"
#include "app/layout.h"
#include "app/player_finder.h"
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
  void Append(std::string_view Line) { View_.AppendLog(Name_, Line); }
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
  enum class TOutcome { None, Restarted, NotRestarted, Interrupted, NotConnected };
  TOutcome Outcome() const { return Outcome_; }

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
  std::string ConnectFailureCause(TConnectFailure Failure) const;
  bool PasswordRefused() const;
  std::string Shown(std::string_view Text, bool CutShort = false) const;
  void Answer(std::string_view Line, std::string_view Logged);
  std::string LimitLine(std::string_view Start, int LimitMs, std::string_view End) const;
  std::string MissingModules() const;
  bool StartSearch();
  void ShowFoundPlayer(const TPlayerFound& Player, std::vector<std::string>& Listed);
  void SearchFinished(const std::vector<TPlayerFound>& Players, bool Failed, const std::string& FieldBefore,
                      const std::vector<std::string>& Listed);

  TFormView& View_;
  TForm1Settings Settings_;
  // The player's text since the last answer, bounded; and what it printed from "lsmod" up to
  // its next shell prompt. Main thread.
  std::string Received_;
  std::string ModuleListing_;
  TOutcome Outcome_ = TOutcome::None;
  // The search after a failed connect; kept until the next press or the close, which ends it.
  std::unique_ptr<TPlayerFinder> Search_;
};
