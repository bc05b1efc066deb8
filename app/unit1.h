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

#include "app/layout.h"
#include "platform/component.h"
#include "platform/net/local_address.h"
#include "platform/ui/form_view.h"
#include "telnet/player_search.h"
#include "telnet/telnet.h"

// Handles on the front end's widgets: each reaches its widget through the view.
class TControl : public TComponent {
 public:
  explicit TControl(TFormView& View) : View_(View) {}

 protected:
  TFormView& View_;
};

class TStatusBar : public TControl { using TControl::TControl; };
class TPanel : public TControl { using TControl::TControl; };
class TLabel : public TControl { using TControl::TControl; };
class TImage : public TControl { using TControl::TControl; };

class TMemo : public TControl {
 public:
  using TControl::TControl;
  void Append(std::string_view Line) { View_.AppendLog(Line); }
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  std::string Text() const { return View_.AddressText(); }
  void SetText(std::string_view Text) { View_.SetAddressText(Text); }
};

class TBitBtn : public TControl {
 public:
  using TControl::TControl;
  void SetEnabled(bool Enabled) { View_.SetStartEnabled(Enabled); }
};

// The session's limits. Lookup and connect together: the window cannot react meanwhile.
inline constexpr int kConnectLimitMs = 2000;
// Silence from the player, and a line or reply the player does not take.
inline constexpr int kSilenceLimitMs = 30000;
// The whole session, from the connect to the player's close. A real one takes under 2 s; twice
// the silence limit still lets a slow player be slow once and finish, and ends one that drips a
// byte now and then (never silent long enough for the silence limit) within a minute.
inline constexpr int kSessionLimitMs = 2 * kSilenceLimitMs;
// The password sent when the settings give none.
inline constexpr std::string_view kDefaultPassword = "qxv";

// What the window takes from outside at start: the password, where it came from, and the calls
// that find this computer's address and networks (tests put their own in their place).
struct TForm1Settings {
  std::string Password{kDefaultPassword};
  // The settings file's full path as CP1251 bytes, for the lines that tell the user where the
  // password goes; empty when no such path is known.
  std::string SettingsFile;
  // The file exists but gave no usable Password line, so the default went into Password.
  bool PasswordUnusable = false;
  const TResolverCalls* Resolver = &SystemResolverCalls();
  // How long the lookup of a name and the connect may take together.
  int ConnectLimitMs = kConnectLimitMs;
  // How long a running session waits for the player's next byte, or for the player to take a
  // line, before it gives up.
  int SilenceLimitMs = kSilenceLimitMs;
  // How long a session may run in all.
  int SessionLimitMs = kSessionLimitMs;
  // The lookup and connect run on the telnet client's reader, so that the start button returns
  // at once: several windows on one thread then connect side by side (the console program).
  bool ConnectInBackground = false;
  // After a failed connect the window searches this computer's networks for players (the
  // console program searches on --find instead), within these limits.
  bool SearchAfterFailedConnect = true;
  TSearchLimits Search;
  // The interfaces whose networks are searched: the system's own, always, so that no list made
  // up for the other lines (tests' Resolver) is ever dialled.
  std::function<std::vector<TIPv4Interface>()> SearchInterfaces = SystemResolverCalls().Interfaces;
  // The address field's starting text from the settings file's Address line (CP1251 bytes);
  // empty: the layout's own. AddressUnusable: the file's last Address line could not be used.
  std::string Address;
  bool AddressUnusable = false;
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
  void ConnectFailed(std::exception_ptr Error);
  std::string ConnectFailureCause(std::exception_ptr Error) const;
  bool PasswordRefused(std::string_view Chunk) const;
  std::string Shown(std::string_view Chunk) const;
  std::string LimitLine(std::string_view Start, int LimitMs, std::string_view End) const;
  void KeepModuleListing(std::string_view Chunk);
  std::string MissingModules() const;
  bool StartSearch();
  void SearchFinished(const std::vector<TFoundPlayer>& Players, const std::string& Networks);

  TFormView& View_;
  TForm1Settings Settings_;
  // What the player printed from "lsmod" up to its next shell prompt, bounded; main thread.
  bool ListingModules_ = false;
  std::string ModuleListing_;
  TOutcome Outcome_ = TOutcome::None;
  // The search after a failed connect; kept until the next press or the close, which ends it.
  std::unique_ptr<TPlayerSearch> Search_;
};
