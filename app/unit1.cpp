// Form1's handlers: the banner at creation, the restart session, and the close.
// Main thread only; the telnet client delivers its events here through RunOnMainThread.
#include "app/unit1.h"

#include <algorithm>

#include "app/texts.h"

namespace {

constexpr int kPlayerPort = 23;
constexpr int kConnectTimeLimitMs = 2000;
constexpr std::string_view kTerminalType = "VT100";
constexpr std::string_view kUserName = "root";
constexpr std::string_view kLoginPrompt = "ogin:";      // Login: and login: alike
constexpr std::string_view kPasswordPrompt = "ssword:";  // Password: and password: alike
constexpr std::string_view kShellPrompt = "root]:~#";

// Unloads the three modules top-down, loads them bottom-up, shows the result, ends the shell.
constexpr std::string_view kScript[] = {
    "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    "lsmod",                   "exit",
};

bool Holds(std::string_view chunk, std::string_view pattern) {
  return chunk.find(pattern) != std::string_view::npos;
}

// Without the leading and trailing spaces and control bytes; what lies between stays.
std::string_view Trimmed(std::string_view chunk) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!chunk.empty() && blank(chunk.front())) chunk.remove_prefix(1);
  while (!chunk.empty() && blank(chunk.back())) chunk.remove_suffix(1);
  return chunk;
}

std::string Joined(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}

}  // namespace

TForm1::TForm1(TFormView& View, TForm1Settings Settings)
    : StatusBar1(View, "StatusBar1"),
      Panel1(View, "Panel1"),
      Memo1(View, "Memo1"),
      BitBtn1(View, "BitBtn1"),
      BitBtn2(View, "BitBtn2"),
      Edit1(View, "Edit1"),
      Label1(View, "Label1"),
      Telnet1(this),
      Image1(View, "Image1"),
      View_(View),
      Settings_(std::move(Settings)) {
  Telnet1.OnDataAvailable = [this](TComponent& Sender, const std::string& Buffer) {
    Telnet1DataAvailable(Sender, Buffer);
  };
  Telnet1.OnDisconnected = [this](TComponent& Sender) { Telnet1Disconnected(Sender); };
}

void TForm1::Click(std::string_view Control) {
  const TControlDef* def = FindControl(Control);
  if (def && def->OnClick) (this->*(def->OnClick))(*this);
}

void TForm1::BitBtn2Click(TComponent&) { View_.CloseWindow(); }

void TForm1::FormCreate(TComponent&) {
  Memo1.Append(texts::kBannerTitle);
  Memo1.Append(texts::kBannerAuthor);
  Memo1.Append(Joined(texts::kBannerAddressPrefix, GetLocalIPAddress()));
  for (std::string_view line : {texts::kBannerNeeds, texts::kBannerStep1, texts::kBannerStep2,
                                texts::kBannerStep3, texts::kSeparator})
    Memo1.Append(line);
  if (Settings_.PasswordUnusable)
    Memo1.Append(Joined(Joined(texts::kPasswordUnusableBefore, Settings_.SettingsFile), texts::kPasswordUnusableAfter));

  Commands = std::make_unique<std::vector<std::string>>(std::begin(kScript), std::end(kScript));
  CommandIndex = 0;
}

std::string TForm1::GetLocalIPAddress() { return LocalIPv4Address(*Settings_.Resolver); }

void TForm1::BitBtn1Click(TComponent&) {
  BitBtn1.SetEnabled(false);
  View_.SetBusyCursor(true);
  CommandIndex = 0;
  LoginSent = false;
  PasswordSent = false;
  Telnet1.Terminal = kTerminalType;
  Telnet1.Host = Edit1.Text();
  Telnet1.Port = kPlayerPort;
  try {
    Telnet1.OpenConnection(kConnectTimeLimitMs);
  } catch (...) {
    // Whatever went wrong, the user gets the one fixed line; the client's message is not theirs.
    Memo1.Append(texts::kConnectFailed);
    BitBtn1.SetEnabled(true);
    View_.SetBusyCursor(false);
  }
}

void TForm1::Telnet1DataAvailable(TComponent&, const std::string& Buffer) {
  const std::string_view chunk = Buffer;
  if (Holds(chunk, kLoginPrompt) && !LoginSent) {
    Telnet1.SendLine(kUserName);
    LoginSent = true;
    Memo1.Append(Joined(Trimmed(chunk), kUserName));
  } else if (Holds(chunk, kPasswordPrompt) && !PasswordSent) {
    Telnet1.SendLine(Settings_.Password);
    PasswordSent = true;
    Memo1.Append(Trimmed(chunk));  // never the password
  } else if (Holds(chunk, kShellPrompt) && CommandIndex < std::ssize(*Commands)) {
    const std::string& command = (*Commands)[CommandIndex];
    Telnet1.SendLine(command);
    Memo1.Append(Joined(Trimmed(chunk), command));
    ++CommandIndex;
  }
}

void TForm1::FormClose(TComponent&) { Telnet1.CloseConnection(); }

void TForm1::Telnet1Disconnected(TComponent&) {
  // Success is claimed only when the whole script went out in this session.
  const bool restarted = Commands && CommandIndex == std::ssize(*Commands);
  Memo1.Append(restarted ? texts::kRestarted : texts::kInterrupted);
  Memo1.Append(texts::kSeparator);
  BitBtn1.SetEnabled(true);
  View_.SetBusyCursor(false);
}
