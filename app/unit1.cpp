// Form1's handlers: the banner at creation, the restart session, and the close.
// Main thread only; the telnet client delivers its events here through RunOnMainThread.
#include "app/unit1.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <system_error>

#include "app/texts.h"
#include "platform/net/local_networks.h"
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
// Enough for any module list; a player that prints more is cut there, not kept growing.
constexpr std::size_t kModuleListingLimit = 64 * 1024;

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

// A prompt waits at the chunk's end; text that only mentions its word does not end with it.
bool EndsWithPrompt(std::string_view chunk, std::string_view pattern) {
  return Trimmed(chunk).ends_with(pattern);
}

// Every occurrence of Secret in Text replaced by the mask; an empty Secret masks nothing.
std::string Masked(std::string_view text, std::string_view secret) {
  if (secret.empty()) return std::string(text);
  std::string out;
  for (std::size_t at; (at = text.find(secret)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(texts::kPasswordMask);
    text.remove_prefix(at + secret.size());
  }
  return out.append(text);
}

// Whether a line of Listing starts with Module as a whole word, as lsmod and /proc/modules print
// each loaded module.
bool ListsModule(std::string_view listing, std::string_view module) {
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    const std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (line.starts_with(module) &&
        (line.size() == module.size() || static_cast<unsigned char>(line[module.size()]) <= 0x20))
      return true;
  }
  return false;
}

std::string DottedNetwork(const TIPv4Interface& i) {
  const std::uint32_t network = i.Address & i.Mask;
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    s += std::to_string((network >> shift) & 0xFF);
    s += shift ? "." : "/";
  }
  return s + std::to_string(std::popcount(i.Mask));
}

// The line that says the address lies outside every network of this computer, or nothing when
// it lies inside one (or this computer's networks are unknown).
std::optional<std::string> OutsideNetworksLine(std::uint32_t address, const TResolverCalls& calls) {
  if (!calls.Interfaces) return std::nullopt;
  std::string networks;
  for (const TIPv4Interface& i : calls.Interfaces()) {
    if (!i.Up) continue;
    if ((address & i.Mask) == (i.Address & i.Mask)) return std::nullopt;
    if (i.Loopback) continue;
    if (!networks.empty()) networks += ", ";
    networks += DottedNetwork(i);
  }
  if (networks.empty()) return std::string(texts::kNoNetworks);
  return Joined(Joined(texts::kOutsideNetworksStart, networks), texts::kOutsideNetworksEnd);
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
      Image1(View, "Image1"),
      View_(View),
      Settings_(std::move(Settings)) {
  Telnet1.OnDataAvailable = [this](TComponent& Sender, const std::string& Buffer) {
    Telnet1DataAvailable(Sender, Buffer);
  };
  Telnet1.OnDisconnected = [this](TComponent& Sender) { Telnet1Disconnected(Sender); };
  Telnet1.OnConnectFailed = [this](TComponent&, std::exception_ptr Error) { ConnectFailed(Error); };
}

void TForm1::Click(std::string_view Control) {
  const TControlDef* def = FindControl(Control);
  if (def && def->OnClick) (this->*(def->OnClick))(*this);
}

void TForm1::BitBtn2Click(TComponent&) { View_.CloseWindow(); }

void TForm1::FormCreate(TComponent&) {
  if (Settings_.ShowBanner) {
    Memo1.Append(texts::kBannerTitle);
    Memo1.Append(texts::kBannerAuthor);
    Memo1.Append(Joined(texts::kBannerAddressPrefix, GetLocalIPAddress()));
    for (std::string_view line : {texts::kBannerNeeds, texts::kBannerStep1, texts::kBannerStep2,
                                  texts::kBannerStep3, texts::kSeparator})
      Memo1.Append(line);
  }
  if (Settings_.PasswordUnusable)
    Memo1.Append(Joined(Joined(texts::kPasswordUnusableBefore, Settings_.SettingsFile), texts::kPasswordUnusableAfter));
  if (Settings_.AddressUnusable)
    Memo1.Append(Joined(Joined(texts::kAddressUnusableBefore, Settings_.SettingsFile), texts::kAddressUnusableAfter));
  if (!Settings_.Address.empty()) Edit1.SetText(Settings_.Address);

  Commands = std::make_unique<std::vector<std::string>>(std::begin(kScript), std::end(kScript));
  CommandIndex = 0;
}

std::string TForm1::GetLocalIPAddress() { return LocalIPv4Address(*Settings_.Resolver); }

void TForm1::BitBtn1Click(TComponent&) {
  Search_.reset();  // over by now: the button is enabled only once it has finished
  BitBtn1.SetEnabled(false);
  View_.SetBusyCursor(true);
  CommandIndex = 0;
  LoginSent = false;
  PasswordSent = false;
  Telnet1.Terminal = kTerminalType;
  Telnet1.Host = Edit1.Text();
  Telnet1.Port = kTelnetPort;
  Telnet1.ReadTimeout = Settings_.SilenceLimitMs;
  Telnet1.WriteTimeout = Settings_.SilenceLimitMs;
  Telnet1.LifetimeLimit = Settings_.SessionLimitMs;
  Telnet1.Lookup = Settings_.Resolver->LookupIPv4;
  ListingModules_ = false;
  ModuleListing_.clear();
  Outcome_ = TOutcome::None;
  try {
    // In the background a failure comes back through ConnectFailed.
    if (Settings_.ConnectInBackground)
      Telnet1.BeginConnection(Settings_.ConnectLimitMs);
    else
      Telnet1.OpenConnection(Settings_.ConnectLimitMs);
  } catch (...) {
    ConnectFailed(std::current_exception());
  }
}

void TForm1::ConnectFailed(std::exception_ptr Error) {
  // The fixed line, then the cause in the user's words; the client's message is not theirs.
  Memo1.Append(texts::kConnectFailed);
  Memo1.Append(ConnectFailureCause(Error));
  Outcome_ = TOutcome::NotConnected;
  // The window stays busy while it looks for the player.
  if (Settings_.SearchAfterFailedConnect && StartSearch()) return;
  BitBtn1.SetEnabled(true);
  View_.SetBusyCursor(false);
}

// Looks for players on this computer's networks; false when it has none to search (loopback
// only) or the search cannot start, and then the failed connect's lines stand alone.
bool TForm1::StartSearch() {
  std::size_t leftOut = 0;
  const std::vector<TIPv4Network> networks = SearchNetworks(
      Settings_.SearchInterfaces ? Settings_.SearchInterfaces() : std::vector<TIPv4Interface>(), &leftOut);
  if (networks.empty()) return false;
  std::string listed;
  for (const TIPv4Network& n : networks) listed += (listed.empty() ? "" : ", ") + DottedNetwork(n);
  // What the field held at the start: a field the user changed meanwhile is theirs.
  const std::string field = Edit1.Text();
  try {
    Search_ = std::make_unique<TPlayerSearch>(
        networks, Settings_.Search,
        [this, listed, field](std::vector<TFoundPlayer> players, bool failed) {
          SearchFinished(players, failed, listed, field);
        },
        std::uint16_t(kTelnetPort), Settings_.SearchRun);
  } catch (...) {
    return false;
  }
  Memo1.Append(Joined(Joined(texts::kSearchStart, listed), texts::kSearchEnd));
  if (leftOut > networks.size())
    Memo1.Append(Joined(Joined(texts::kSearchOnlySomeStart, listed), texts::kSearchOnlySomeEnd));
  return true;
}

void TForm1::SearchFinished(const std::vector<TFoundPlayer>& Players, bool Failed, const std::string& Networks,
                            const std::string& FieldBefore) {
  if (Failed) {
    Memo1.Append(texts::kSearchFailed);
  } else if (Players.size() == 1) {
    const std::string address = DottedAddress(Players.front().Address);
    const bool edited = Edit1.Text() != FieldBefore;
    if (!edited) Edit1.SetText(address);
    Memo1.Append(Joined(Joined(Joined(Joined(texts::kSearchFoundOneStart, address), texts::kSearchFoundOnePrompt),
                               Shown(Players.front().Prompt)),
                        edited ? texts::kSearchFoundOneFieldKept : texts::kSearchFoundOneEnd));
    const std::string_view file = Settings_.SettingsFile.empty() ? texts::kSettingsFileUnknown : Settings_.SettingsFile;
    Memo1.Append(Joined(Joined(Joined(Joined(texts::kSearchKeepStart, file), texts::kSearchKeepMiddle), address),
                        texts::kSearchKeepEnd));
  } else if (!Players.empty()) {
    for (const TFoundPlayer& p : Players)
      Memo1.Append(Joined(Joined(DottedAddress(p.Address), texts::kSearchPlayerSeparator), Shown(p.Prompt)));
    Memo1.Append(texts::kSearchFoundSeveral);
  } else {
    Memo1.Append(Joined(Joined(texts::kSearchNoneStart, Networks), texts::kSearchNoneEnd));
    Memo1.Append(texts::kSearchNoneAgain);
  }
  BitBtn1.SetEnabled(true);
  View_.SetBusyCursor(false);
}

std::string TForm1::ConnectFailureCause(std::exception_ptr Error) const {
  TNetErrorKind kind = TNetErrorKind::Other;
  int code = 0;
  try {
    std::rethrow_exception(Error);
  } catch (const ENetHostNotFound&) {
    return std::string(texts::kConnectBadAddress);
  } catch (const ENetLookupTimeout&) {
    return LimitLine(texts::kConnectLookupSlowStart, Settings_.ConnectLimitMs, texts::kConnectLookupSlowEnd);
  } catch (const ENetConnectTimeout&) {
    kind = TNetErrorKind::TimedOut;
  } catch (const ENetConnectException& e) {
    kind = NetErrorKind(e.ErrorCode);
    code = e.ErrorCode;
  } catch (const ENetSocketError& e) {
    kind = NetErrorKind(e.ErrorCode);
    code = e.ErrorCode;
  } catch (const std::system_error&) {
    kind = TNetErrorKind::NoResources;  // no thread for the reader
  } catch (...) {
  }
  switch (kind) {
    case TNetErrorKind::Refused: return std::string(texts::kConnectRefused);
    case TNetErrorKind::AccessDenied: return std::string(texts::kConnectAccessDenied);
    case TNetErrorKind::NoResources: return std::string(texts::kConnectNoResources);
    default: break;
  }
  // Nothing answered: an address outside this computer's networks is the usual reason.
  std::uint32_t address = 0;
  if (HostWithoutLookup(Telnet1.Host, address))
    if (auto outside = OutsideNetworksLine(address, *Settings_.Resolver)) return *outside;
  switch (kind) {
    case TNetErrorKind::TimedOut: return std::string(texts::kConnectNoAnswer);
    case TNetErrorKind::NetworkUnreachable: return std::string(texts::kConnectNetworkUnreachable);
    case TNetErrorKind::HostUnreachable: return std::string(texts::kConnectHostUnreachable);
    default:
      return Joined(Joined(texts::kConnectOtherStart, std::to_string(code)), texts::kConnectOtherEnd);
  }
}

std::string TForm1::LimitLine(std::string_view Start, int LimitMs, std::string_view End) const {
  return Joined(Joined(Start, std::to_string(texts::StatedSeconds(LimitMs))), End);
}

// The player's text as the log shows it: trimmed, and never with the password in it (an echo,
// an error message that quotes it).
std::string TForm1::Shown(std::string_view Chunk) const {
  return std::string(Trimmed(Masked(Chunk, Settings_.Password)));
}

// After the password went out, a login prompt that waits at the chunk's end asks again: the
// password was refused. A greeting that only mentions the word ("Last login: ...") does not end
// with it.
bool TForm1::PasswordRefused(std::string_view Chunk) const {
  return LoginSent && PasswordSent && CommandIndex == 0 && EndsWithPrompt(Chunk, kLoginPrompt);
}

void TForm1::KeepModuleListing(std::string_view Chunk) {
  const std::size_t room = kModuleListingLimit - ModuleListing_.size();
  ModuleListing_.append(Chunk.substr(0, room));
  if (Holds(Chunk, kShellPrompt)) ListingModules_ = false;
}

std::string TForm1::MissingModules() const {
  std::string missing;
  for (std::string_view module : kNdasModules) {
    if (ListsModule(ModuleListing_, module)) continue;
    if (!missing.empty()) missing += ", ";
    missing += module;
  }
  return missing;
}

void TForm1::Telnet1DataAvailable(TComponent&, const std::string& Buffer) {
  const std::string_view chunk = Buffer;
  if (ListingModules_) KeepModuleListing(chunk);
  if (PasswordRefused(chunk)) {
    // Waiting would leave the user with a busy window and no reason: say it and hang up. The
    // end step follows once the reader has noticed the close.
    Memo1.Append(Shown(chunk));
    const std::string_view file =
        Settings_.SettingsFile.empty() ? texts::kSettingsFileUnknown : Settings_.SettingsFile;
    Memo1.Append(Joined(Joined(texts::kPasswordRefusedStart, file), texts::kPasswordRefusedEnd));
    Telnet1.AbortConnection();
    return;
  }
  if (Holds(chunk, kLoginPrompt) && !LoginSent) {
    Telnet1.SendLine(kUserName);
    LoginSent = true;
    Memo1.Append(Joined(Shown(chunk), kUserName));
  } else if (EndsWithPrompt(chunk, kPasswordPrompt) && !PasswordSent) {
    // Only a prompt that waits for it: a greeting or notice that mentions the word must not get
    // the password typed in as a user name or a shell command.
    Telnet1.SendLine(Settings_.Password);
    PasswordSent = true;
    Memo1.Append(Shown(chunk));  // never the password
  } else if (Holds(chunk, kShellPrompt) && CommandIndex < std::ssize(*Commands)) {
    const std::string& command = (*Commands)[CommandIndex];
    Telnet1.SendLine(command);
    Memo1.Append(Joined(Shown(chunk), command));
    ++CommandIndex;
    if (command == kListModulesCommand) ListingModules_ = true;
  }
}

void TForm1::FormClose(TComponent&) {
  Search_.reset();  // at once, whatever it has found
  Telnet1.CloseConnection();
}

void TForm1::Telnet1Disconnected(TComponent&) {
  switch (Telnet1.End()) {
    case TConnectionEnd::Silence:
    case TConnectionEnd::SendStalled:  // a player that stopped reading is as silent
      Memo1.Append(LimitLine(texts::kSilenceStart, Settings_.SilenceLimitMs, texts::kSilenceEnd));
      break;
    case TConnectionEnd::TimeLimit:
      Memo1.Append(LimitLine(texts::kSessionLimitStart, Settings_.SessionLimitMs, texts::kSessionLimitEnd));
      break;
    default:  // the player's close or ours, a reset: the lines below say what it left
      break;
  }
  // Success is claimed only when the whole script went out in this session and lsmod listed
  // every module it loaded again.
  const bool scriptSent = Commands && CommandIndex == std::ssize(*Commands);
  const std::string missing = scriptSent ? MissingModules() : std::string();
  if (!scriptSent) {
    Memo1.Append(texts::kInterrupted);
    Outcome_ = TOutcome::Interrupted;
  } else if (!missing.empty()) {
    Memo1.Append(Joined(Joined(texts::kModulesMissingStart, missing), texts::kModulesMissingEnd));
    Outcome_ = TOutcome::NotRestarted;
  } else {
    Memo1.Append(texts::kRestarted);
    Outcome_ = TOutcome::Restarted;
  }
  Memo1.Append(texts::kSeparator);
  BitBtn1.SetEnabled(true);
  View_.SetBusyCursor(false);
}
