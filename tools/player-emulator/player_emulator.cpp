// The player emulator: the socket layer (POSIX or Winsock), the server side of Telnet, and the
// player's dialogue. Start/Stop run on the owner's thread; everything else on the serving thread.

#include "tools/player-emulator/player_emulator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

#include "platform/ui/cp1251.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace emu {
namespace {

// ---- Sockets ------------------------------------------------------------------------------

#ifdef _WIN32
using TSocket = SOCKET;
constexpr TSocket kNoSocket = INVALID_SOCKET;
using TPollFd = WSAPOLLFD;
int LastError() { return WSAGetLastError(); }
bool WouldBlock(int Code) { return Code == WSAEWOULDBLOCK; }
void CloseSocket(TSocket S) { closesocket(S); }
int PollOne(TPollFd& Fd, int Ms) { return WSAPoll(&Fd, 1, Ms); }
void SetNonBlocking(TSocket S) {
  u_long On = 1;
  ioctlsocket(S, FIONBIO, &On);
}
constexpr int kSendFlags = 0;
constexpr int kShutSend = SD_SEND;
std::string ErrorText(int Code) { return "Winsock error " + std::to_string(Code); }
#else
using TSocket = int;
constexpr TSocket kNoSocket = -1;
using TPollFd = pollfd;
int LastError() { return errno; }
bool WouldBlock(int Code) { return Code == EAGAIN || Code == EWOULDBLOCK || Code == EINTR; }
void CloseSocket(TSocket S) { close(S); }
int PollOne(TPollFd& Fd, int Ms) { return poll(&Fd, 1, Ms); }
void SetNonBlocking(TSocket S) { fcntl(S, F_SETFL, fcntl(S, F_GETFL) | O_NONBLOCK); }
// A client that closed first makes the send fail instead of ending the program with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutSend = SHUT_WR;
std::string ErrorText(int Code) { return std::strerror(Code); }
#endif

// The serving thread looks at the stop mark at least this often.
constexpr int kPollSliceMs = 20;
constexpr std::size_t kReadSize = 4096;

// ---- Telnet (RFC 854, 855, 857, 858, 1073, 1091) -------------------------------------------

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kOptEcho = 1, kOptSga = 3, kOptTtype = 24, kOptNaws = 31;
constexpr unsigned char kTtypeIs = 0, kTtypeSend = 1;

std::string Bytes(std::initializer_list<unsigned char> List) {
  return std::string(List.begin(), List.end());
}

// Data bytes as they go on the wire: each 0xFF doubled.
std::string TelnetEscaped(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (char C : Text) {
    Out += C;
    if (static_cast<unsigned char>(C) == kIac) Out += C;
  }
  return Out;
}

// ---- The player's texts ------------------------------------------------------------------

constexpr std::string_view kPrompt = "\r\n[root]:~# ";
constexpr std::string_view kLoginPrompt = "player login: ";
constexpr std::string_view kPasswordPrompt = "Password: ";
constexpr std::string_view kLoginIncorrect = "\r\nLogin incorrect\r\n";
constexpr std::string_view kBanner = "\r\nLinux 2.4.22-em86xx (player) (ttyp0)\r\n\r\n";
// 'я' is 0xFF in CP1251, so these carry 0xFF data bytes of their own.
constexpr std::string_view kBannerCp1251 =
    "\r\nМедиаплеер: ядро Linux 2.4.22, служба NDAS ждёт команд\r\n\r\n"_cp1251;

// Where each prompt is cut under SplitPrompt: inside "ogin:", "ssword:" and "root]:~#".
constexpr std::size_t kLoginCut = 9;    // "player lo" | "gin: "
constexpr std::size_t kPasswordCut = 4; // "Pass" | "word: "
constexpr std::size_t kPromptCut = 7;   // "\r\n[root" | "]:~# "

constexpr std::string_view kLsmod =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_emu               51488   0  (unused)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]";
constexpr std::string_view kLsmodCp1251 =
    "Модуль               Размер  Используется\r\n"
    "ndas_emu               51488   0  (не используется)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]"_cp1251;

std::string Cat(std::initializer_list<std::string_view> Parts) {
  std::string Out;
  for (auto Part : Parts) Out += Part;
  return Out;
}

bool StartsWith(std::string_view S, std::string_view Prefix) {
  return S.substr(0, Prefix.size()) == Prefix;
}

// The shell's output for one command line, without the prompt; empty when it prints nothing.
std::string CommandOutput(std::string_view Line, bool Cp1251) {
  if (Line.empty()) return "";
  if (StartsWith(Line, "/sbin/rmmod ")) {
    // A successful rmmod prints nothing.
    if (!Cp1251) return "";
    return Cat({"выгрузка модуля "_cp1251, Line.substr(12), ": готово"_cp1251});
  }
  if (StartsWith(Line, "/sbin/insmod ")) {
    const std::string_view Module = Line.substr(13);
    if (!Cp1251) return Cat({"Using /lib/modules/2.4.22-em86xx/", Module});
    return Cat({"загрузка модуля "_cp1251, Module, ": готово"_cp1251});
  }
  if (Line == "lsmod") return std::string(Cp1251 ? kLsmodCp1251 : kLsmod);
  return Cat({"sh: ", Line, ": not found"});
}

constexpr std::string_view kLastLogin = "\r\nLast login: Tue Dec 15 21:04:11 2026 on ttyp0\r\n";
constexpr std::string_view kLsmodHeader = "Module                  Size  Used by    Tainted: P";
constexpr std::string_view kLsmodMissingOne =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_core             296032   0  (unused)\r\n"
    "ndas_sal               42784   0  [ndas_core]";
constexpr std::string_view kLsmodLookalikes =
    "Module                  Size  Used by    Tainted: P\r\n"
    "ndas_emu_old           51488   0  (unused)\r\n"
    "xndas_core            296032   0  [ndas_emu_old]\r\n"
    "ndas_sal2              42784   0  [ndas_emu_old xndas_core]\r\n"
    "usb_storage            61792   1  [ndas_sal ndas_core ndas_emu]";
// Notices that mention the password before a prompt that is not the password prompt.
constexpr std::string_view kPasswordNotice = "\r\nForgot the root password: see the sticker below the player\r\n";
constexpr std::string_view kNoPasswordNotice = "\r\nroot has no password: set one with passwd\r\n";
// One block of the NegotiationStorm fault: the terminal-type request again and again, each
// asking for an answer almost twice its size.
constexpr std::size_t kStormCommands = 4096;
constexpr int kStormReceiveBuffer = 4096;

// The player's faults that change what a command prints.
std::string FaultyOutput(std::string_view Line, TFault Fault, std::string Output) {
  const bool Insmod = StartsWith(Line, "/sbin/insmod ");
  const auto Failed = [&] { return Cat({"insmod: ", Line.substr(13), ": init_module: No such device"}); };
  switch (Fault) {
    case TFault::LsmodMissingOne:
      if (Line == "/sbin/insmod ndas_emu.o") return Failed();
      if (Line == "lsmod") return std::string(kLsmodMissingOne);
      return Output;
    case TFault::LsmodNone:
      if (Insmod) return Failed();
      if (Line == "lsmod") return std::string(kLsmodHeader);
      return Output;
    case TFault::LsmodLookalikes:
      return Line == "lsmod" ? std::string(kLsmodLookalikes) : Output;
    default:
      return Output;
  }
}

std::string CommandReply(std::string_view Line, bool Cp1251, TFault Fault) {
  const std::string Output = FaultyOutput(Line, Fault, CommandOutput(Line, Cp1251));
  return (Output.empty() ? "" : "\r\n" + Output) + std::string(kPrompt);
}

std::string FloodText() {
  std::string Out;
  Out.reserve(kFloodBytes + 64);
  for (unsigned N = 0; Out.size() < kFloodBytes; ++N) {
    Out += "ndas: probing unit " + std::to_string(N % 64) + ", block " + std::to_string(N) +
           ": no medium\r\n";
  }
  return Out;
}

constexpr std::array<std::string_view, 8> kScript = {
    "/sbin/rmmod ndas_emu",  "/sbin/rmmod ndas_core",  "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    "lsmod",                 "exit",
};

constexpr std::array<std::pair<TFault, std::string_view>, 21> kFaultNames = {{
    {TFault::None, "none"},
    {TFault::WrongPassword, "wrong-password"},
    {TFault::CloseAfterLogin, "close-after-login"},
    {TFault::ResetMidScript, "reset-mid-script"},
    {TFault::Silence, "silence"},
    {TFault::SplitPrompt, "split-prompt"},
    {TFault::BytePerWrite, "byte-per-write"},
    {TFault::Flood, "flood"},
    {TFault::Cp1251Output, "cp1251-output"},
    {TFault::LastLogin, "last-login"},
    {TFault::LastLoginWithPrompt, "last-login-with-prompt"},
    {TFault::LsmodMissingOne, "lsmod-missing-one"},
    {TFault::LsmodNone, "lsmod-none"},
    {TFault::LsmodLookalikes, "lsmod-lookalikes"},
    {TFault::LsmodSplit, "lsmod-split"},
    {TFault::PasswordInBanner, "password-in-banner"},
    {TFault::Echo, "echo"},
    {TFault::RootWithoutPassword, "root-without-password"},
    {TFault::NegotiationStorm, "negotiation-storm"},
    {TFault::Drip, "drip"},
    {TFault::CloseAfterLsmod, "close-after-lsmod"},
}};

// Thrown inside a session when it ends; ByClient tells who ended it.
struct TSessionEnded {
  bool ByClient;
};

}  // namespace

// ---- One connection ------------------------------------------------------------------------

class TPlayerEmulator::TSession {
 public:
  TSession(TPlayerEmulator& Owner, TSocket Socket) : Owner_(Owner), Socket_(Socket) {}

  // Runs the dialogue to its end; returns whether the client ended it.
  bool Run() {
    try {
      Dialogue();
      CloseOrderly();
      return false;
    } catch (const TSessionEnded& Ended) {
      if (Socket_ == kNoSocket) {
        // Already reset.
      } else if (Ended.ByClient) {
        CloseSocket(Socket_);
      } else {
        CloseOrderly();
      }
      return Ended.ByClient;
    }
  }

 private:
  enum class TParse { Data, Iac, Option, Sub, SubIac };

  const TPlayerOptions& Options() const { return Owner_.Options_; }
  TFault Fault() const { return Owner_.Options_.Fault; }

  void Dialogue() {
    if (Fault() == TFault::Silence) {
      for (;;) Pump(kPollSliceMs);
    }
    if (Fault() == TFault::NegotiationStorm) {
      // A small player's small buffer: the client's answers fill it soon, and then its own.
      const int Small = kStormReceiveBuffer;
      setsockopt(Socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&Small), sizeof Small);
      std::string Block;
      for (std::size_t I = 0; I < kStormCommands; ++I) Block += Bytes({kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe});
      // SendAll waits while the client's side is full, and ends with the client's close.
      for (;;) SendAll(Block);
    }
    Negotiate();
    if (Fault() == TFault::Drip) {
      for (;;) {
        WriteText(".");
        PumpFor(kDripPause);
      }
    }
    if (Fault() == TFault::PasswordInBanner) {
      WriteText(kPasswordNotice);
      PumpFor(kSplitPause);
    }
    const bool Cp1251 = Fault() == TFault::Cp1251Output;
    std::string Banner(Cp1251 ? kBannerCp1251 : kBanner);
    if (Fault() == TFault::Flood) {
      WriteText(Banner + FloodText());
      // Its own write after a pause, so a client that keeps up reads the prompt whole.
      PumpFor(kSplitPause);
      Banner.clear();
    }
    const std::size_t Cut = Banner.size() + kLoginCut;
    WritePrompt(Banner.append(kLoginPrompt), Cut);
    for (;;) {
      const std::string Name = NextLine();
      if (Fault() == TFault::CloseAfterLogin) return;
      if (Fault() == TFault::RootWithoutPassword && Name == "root") break;
      WritePrompt(std::string(kPasswordPrompt), kPasswordCut);
      const std::string Password = NextLine();
      if (Fault() != TFault::WrongPassword && Name == "root" && Password == Options().Password) break;
      WritePrompt(std::string(kLoginIncorrect) + std::string(kLoginPrompt),
                  kLoginIncorrect.size() + kLoginCut);
    }
    if (Fault() == TFault::LastLogin) {
      WriteText(std::string(kLastLogin));
      PumpFor(kSplitPause);
    }
    const std::string_view Greeting = Fault() == TFault::LastLoginWithPrompt   ? kLastLogin
                                      : Fault() == TFault::RootWithoutPassword ? kNoPasswordNotice
                                                                               : "";
    WritePrompt(Cat({Greeting, kPrompt}), Greeting.size() + kPromptCut);
    for (int Count = 1;; ++Count) {
      const std::string Command = NextLine();
      if (Fault() == TFault::ResetMidScript && Count == 3) Reset();
      if (Command == "exit") return;
      const std::string Reply = CommandReply(Command, Cp1251, Fault());
      if (Fault() == TFault::CloseAfterLsmod && Command == "lsmod") {
        WriteText(Reply.substr(0, Reply.size() - kPrompt.size()));
        return;
      }
      if (Fault() == TFault::LsmodSplit && Command == "lsmod") {
        // Up to the end of the list's first module line; the rest comes with the prompt.
        const std::size_t Cut = Reply.find("\r\n", Reply.find("ndas_emu")) + 2;
        WriteText(Reply.substr(0, Cut));
        PumpFor(kSplitPause);
        WriteText(Reply.substr(Cut));
        continue;
      }
      WritePrompt(Reply, Reply.size() - kPrompt.size() + kPromptCut);
    }
  }

  // Sends the options and waits for the answers (bounded) as a telnetd does before login.
  void Negotiate() {
    WriteRaw(NegotiationBytes(Options().AskTerminalType));
    Asked_ = {{kDo, kOptEcho}, {kDo, kOptNaws}, {kWill, kOptEcho}, {kWill, kOptSga}};
    if (Options().AskTerminalType) Asked_.push_back({kDo, kOptTtype});
    const auto Deadline = std::chrono::steady_clock::now() + kNegotiationLimit;
    while ((!Asked_.empty() || AwaitingTtype_) && std::chrono::steady_clock::now() < Deadline) {
      Pump(kPollSliceMs);
    }
  }

  // A prompt (with what precedes it) in one write, or cut at Cut under SplitPrompt.
  void WritePrompt(const std::string& Text, std::size_t Cut) {
    if (Fault() != TFault::SplitPrompt) return WriteText(Text);
    WriteText(Text.substr(0, Cut));
    PumpFor(kSplitPause);
    WriteText(Text.substr(Cut));
  }

  void WriteText(std::string_view Text) {
    // An echoing player's echo goes out before whatever it writes next.
    WriteRaw(TelnetEscaped(std::exchange(Echo_, std::string()) + std::string(Text)));
  }

  void WriteRaw(std::string_view Raw) {
    if (Fault() == TFault::BytePerWrite) {
      for (char C : Raw) SendAll(std::string_view(&C, 1));
    } else {
      SendAll(Raw);
    }
  }

  void SendAll(std::string_view Raw) {
    const std::string_view Write = Raw;
    while (!Raw.empty()) {
      const auto N = send(Socket_, Raw.data(), static_cast<int>(Raw.size()), kSendFlags);
      if (N > 0) {
        Raw.remove_prefix(static_cast<std::size_t>(N));
        continue;
      }
      if (!WouldBlock(LastError())) throw TSessionEnded{true};
      if (Owner_.StopRequested_.load()) throw TSessionEnded{false};
      TPollFd Fd{};
      Fd.fd = Socket_;
      Fd.events = POLLOUT;
      PollOne(Fd, kPollSliceMs);
    }
    if (Options().AfterWrite) Options().AfterWrite(Write);
  }

  // The next complete line from the client, waiting as long as it takes.
  std::string NextLine() {
    while (PendingLines_.empty()) Pump(kPollSliceMs);
    std::string Line = std::move(PendingLines_.front());
    PendingLines_.pop_front();
    if (Fault() == TFault::Echo) Echo_ += Line + "\r\n";
    return Line;
  }

  void PumpFor(std::chrono::milliseconds Span) {
    const auto Deadline = std::chrono::steady_clock::now() + Span;
    for (auto Now = std::chrono::steady_clock::now(); Now < Deadline;
         Now = std::chrono::steady_clock::now()) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now);
      Pump(static_cast<int>(std::min<long long>(Left.count() + 1, kPollSliceMs)));
    }
  }

  // Waits up to Ms for bytes and takes in whatever has arrived. Throws when the session ends.
  void Pump(int Ms) {
    if (Owner_.StopRequested_.load()) throw TSessionEnded{false};
    TPollFd Fd{};
    Fd.fd = Socket_;
    Fd.events = POLLIN;
    if (PollOne(Fd, Ms) <= 0) return;
    char Buffer[kReadSize];
    const auto N = recv(Socket_, Buffer, static_cast<int>(sizeof Buffer), 0);
    if (N == 0) throw TSessionEnded{true};
    if (N < 0) {
      if (WouldBlock(LastError())) return;
      throw TSessionEnded{true};
    }
    Take(std::string_view(Buffer, static_cast<std::size_t>(N)));
  }

  // The server side of the Telnet stream: commands apart, data into lines.
  void Take(std::string_view Raw) {
    Owner_.Record(Raw);
    for (char C : Raw) {
      const auto B = static_cast<unsigned char>(C);
      switch (State_) {
        case TParse::Data:
          if (B == kIac) {
            FlushCrUnit();
            Command_.assign(1, C);
            State_ = TParse::Iac;
          } else {
            DataByte(C, std::string_view(&C, 1));
          }
          break;
        case TParse::Iac:
          Command_ += C;
          if (B == kIac) {
            State_ = TParse::Data;
            DataByte(C, Command_);
          } else if (B >= kWill && B <= kDont) {
            State_ = TParse::Option;
          } else if (B == kSb) {
            Sub_.clear();
            State_ = TParse::Sub;
          } else {
            EmitUnit(Command_);
            State_ = TParse::Data;
          }
          break;
        case TParse::Option:
          Command_ += C;
          Negotiated(static_cast<unsigned char>(Command_[1]), B);
          EmitUnit(Command_);
          State_ = TParse::Data;
          break;
        case TParse::Sub:
          Command_ += C;
          if (B == kIac) {
            State_ = TParse::SubIac;
          } else {
            AddSubByte(C);
          }
          break;
        case TParse::SubIac:
          Command_ += C;
          if (B == kIac) {
            AddSubByte(C);
            State_ = TParse::Sub;
          } else {
            if (B == kSe && Sub_.size() >= 2 && static_cast<unsigned char>(Sub_[0]) == kOptTtype &&
                static_cast<unsigned char>(Sub_[1]) == kTtypeIs) {
              AwaitingTtype_ = false;
            }
            EmitUnit(Command_);
            State_ = TParse::Data;
          }
          break;
      }
    }
    FlushCrUnit();
  }

  // One data byte; Raw is how it came on the wire. A line ends at CR or LF; a LF or NUL right
  // after a CR belongs to that line end.
  void DataByte(char C, std::string_view Raw) {
    if (AfterCr_) {
      AfterCr_ = false;
      if (C == '\n' || C == '\0') {
        UnitRaw_ += Raw;
        EmitUnit(UnitRaw_);
        UnitRaw_.clear();
        return;
      }
      EmitUnit(UnitRaw_);
      UnitRaw_.clear();
    }
    UnitRaw_ += Raw;
    if (C == '\r' || C == '\n') {
      Owner_.AddLine(Line_);
      PendingLines_.push_back(std::move(Line_));
      Line_.clear();
      if (C == '\r') {
        AfterCr_ = true;  // the unit waits for a LF or NUL that may follow
      } else {
        EmitUnit(UnitRaw_);
        UnitRaw_.clear();
      }
      return;
    }
    if (Line_.size() == kClientUnitLimit) Drop("line");
    Line_ += C;
  }

  void AddSubByte(char C) {
    if (Sub_.size() == kClientUnitLimit) Drop("subnegotiation");
    Sub_ += C;
  }

  // The client sent more than kClientUnitLimit without an end: say so and close.
  [[noreturn]] void Drop(std::string_view What) {
    if (Owner_.OnClientDropped) {
      Owner_.OnClientDropped(Cat({"client disconnected: ", What, " longer than ",
                                  std::to_string(kClientUnitLimit), " bytes"}));
    }
    throw TSessionEnded{false};
  }

  // A line that ended at CR goes out as a unit before anything else does.
  void FlushCrUnit() {
    if (AfterCr_ && !UnitRaw_.empty()) {
      EmitUnit(UnitRaw_);
      UnitRaw_.clear();
    }
  }

  void EmitUnit(std::string_view Raw) {
    if (Owner_.OnClientUnit) Owner_.OnClientUnit(Raw);
  }

  // The client's WILL/WONT/DO/DONT: answers our own requests; WILL TTYPE earns one SEND.
  void Negotiated(unsigned char Verb, unsigned char Option) {
    const unsigned char Asked = (Verb == kWill || Verb == kWont) ? kDo : kWill;
    std::erase(Asked_, std::pair<unsigned char, unsigned char>{Asked, Option});
    if (Verb == kWill && Option == kOptTtype && Options().AskTerminalType && !TtypeAsked_) {
      TtypeAsked_ = true;
      AwaitingTtype_ = true;
      WriteRaw(Bytes({kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe}));
    }
  }

  // Our side first, then the rest of what the client sent, so the client sees an end, not a
  // reset (closing with unread bytes would reset).
  void CloseOrderly() {
    shutdown(Socket_, kShutSend);
    char Buffer[kReadSize];
    for (int Round = 0; Round < 64; ++Round) {
      TPollFd Fd{};
      Fd.fd = Socket_;
      Fd.events = POLLIN;
      if (PollOne(Fd, 0) <= 0) break;
      const auto N = recv(Socket_, Buffer, static_cast<int>(sizeof Buffer), 0);
      if (N <= 0) break;
      Owner_.Record(std::string_view(Buffer, static_cast<std::size_t>(N)));
    }
    CloseSocket(Socket_);
  }

  [[noreturn]] void Reset() {
    linger Linger{};
    Linger.l_onoff = 1;
    Linger.l_linger = 0;  // close at once with RST
    setsockopt(Socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&Linger),
               sizeof Linger);
    CloseSocket(Socket_);
    Socket_ = kNoSocket;
    throw TSessionEnded{false};
  }

  TPlayerEmulator& Owner_;
  TSocket Socket_;
  TParse State_ = TParse::Data;
  // Line_ and Sub_ are held to kClientUnitLimit; the raw bytes of each (Command_, UnitRaw_) are
  // at most twice as many (IAC IAC) and a few of framing.
  std::string Command_;      // the raw bytes of the Telnet command being read
  std::string Sub_;          // the subnegotiation's option and parameters
  std::string Line_;         // the data line being read
  std::string UnitRaw_;      // its raw bytes, for OnClientUnit
  bool AfterCr_ = false;
  std::deque<std::string> PendingLines_;
  std::vector<std::pair<unsigned char, unsigned char>> Asked_;  // {our DO or WILL, option}
  bool TtypeAsked_ = false;
  bool AwaitingTtype_ = false;
  std::string Echo_;  // Echo: the client's lines not yet written back
};

// ---- The emulator --------------------------------------------------------------------------

std::string_view FaultName(TFault Fault) {
  for (const auto& [F, Name] : kFaultNames)
    if (F == Fault) return Name;
  return "none";
}

std::optional<TFault> FaultFromName(std::string_view Name) {
  for (const auto& [F, N] : kFaultNames)
    if (N == Name) return F;
  return std::nullopt;
}

std::vector<std::string> SessionTexts(bool Cp1251) {
  std::vector<std::string> Texts;
  Texts.push_back(std::string(Cp1251 ? kBannerCp1251 : kBanner) + std::string(kLoginPrompt));
  Texts.emplace_back(kPasswordPrompt);
  Texts.emplace_back(kPrompt);
  for (std::size_t I = 0; I + 1 < kScript.size(); ++I) Texts.push_back(CommandReply(kScript[I], Cp1251, TFault::None));
  return Texts;
}

std::string NegotiationBytes(bool AskTerminalType) {
  std::string Out = Bytes({kIac, kDo, kOptEcho, kIac, kDo, kOptNaws, kIac, kWill, kOptEcho, kIac,
                           kWill, kOptSga});
  if (AskTerminalType) Out += Bytes({kIac, kDo, kOptTtype});
  return Out;
}

std::optional<std::array<unsigned char, 4>> ParseLoopbackAddress(std::string_view Address, bool DocumentationToo) {
  std::array<unsigned char, 4> Parts{};
  std::size_t Pos = 0;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (I > 0) {
      if (Pos >= Address.size() || Address[Pos] != '.') return std::nullopt;
      ++Pos;
    }
    const std::size_t From = Pos;
    int Value = 0;
    while (Pos < Address.size() && Address[Pos] >= '0' && Address[Pos] <= '9' && Pos - From < 3)
      Value = Value * 10 + (Address[Pos++] - '0');
    const std::size_t Digits = Pos - From;
    // No leading zeros: other parsers read 010 as octal, so each address has one spelling only.
    if (Digits == 0 || Value > 255 || (Digits > 1 && Address[From] == '0')) return std::nullopt;
    Parts[I] = static_cast<unsigned char>(Value);
  }
  if (Pos != Address.size()) return std::nullopt;
  const bool documentation = (Parts[0] == 192 && Parts[1] == 0 && Parts[2] == 2) ||
                             (Parts[0] == 198 && Parts[1] == 51 && Parts[2] == 100);
  if (Parts[0] != 127 && !(DocumentationToo && documentation)) return std::nullopt;
  return Parts;
}

TPlayerEmulator::TPlayerEmulator(TPlayerOptions Options) : Options_(std::move(Options)) {
  const auto Parsed = ParseLoopbackAddress(Options_.Address, Options_.AllowTestLan);
  if (!Parsed)
    throw std::invalid_argument("player emulator: refusing to listen on '" +
                                Escaped(Options_.Address) +
                                "': give one loopback address 127.N.N.N as four decimal numbers "
                                "0..255 without leading zeros or blanks, such as 127.0.0.5" +
                                (Options_.AllowTestLan ? ", or one in 192.0.2.0/24 or 198.51.100.0/24" : ""));
  Bind_ = *Parsed;
  if (Options_.Port < 0 || Options_.Port > 65535)
    throw std::invalid_argument("player emulator: port " + std::to_string(Options_.Port) +
                                " out of range");
}

TPlayerEmulator::~TPlayerEmulator() { Stop(); }

void TPlayerEmulator::Start() {
  if (Thread_.joinable()) throw std::logic_error("player emulator: started twice");
#ifdef _WIN32
  WSADATA Data;
  if (const int Code = WSAStartup(MAKEWORD(2, 2), &Data); Code != 0)
    throw std::runtime_error("player emulator: WSAStartup failed: " + ErrorText(Code));
  WinsockUp_ = true;
#endif
  const std::string Where = Options_.Address + ":" + std::to_string(Options_.Port);
  const TSocket S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (S == kNoSocket)
    throw std::runtime_error("player emulator: socket: " + ErrorText(LastError()));
  const int On = 1;
  // A restarted test must not wait for the last run's TIME_WAIT.
  setsockopt(S, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&On), sizeof On);
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_port = htons(static_cast<unsigned short>(Options_.Port));
  // The parsed bytes are already in network order; nothing is parsed a second time.
  std::memcpy(&Addr.sin_addr, Bind_.data(), Bind_.size());
  if (bind(S, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 || listen(S, 8) != 0) {
    const int Code = LastError();
    CloseSocket(S);
    throw std::runtime_error("player emulator: cannot listen on " + Where + ": " + ErrorText(Code));
  }
  sockaddr_in Bound{};
  socklen_t Len = sizeof Bound;
  // A fake root shell must never be reachable from the network: that address or none at all.
  if (getsockname(S, reinterpret_cast<sockaddr*>(&Bound), &Len) != 0 ||
      Bound.sin_family != AF_INET || std::memcmp(&Bound.sin_addr, Bind_.data(), Bind_.size()) != 0) {
    CloseSocket(S);
    throw std::runtime_error("player emulator: cannot listen on " + Where +
                             ": the socket is not bound to that address");
  }
  BoundPort_ = ntohs(Bound.sin_port);
  SetNonBlocking(S);
  Listener_ = static_cast<std::intptr_t>(S);
  Thread_ = std::thread([this] { Serve(); });
}

void TPlayerEmulator::Stop() {
  StopRequested_ = true;
  if (Thread_.joinable()) Thread_.join();
  if (Listener_ != -1) {
    CloseSocket(static_cast<TSocket>(Listener_));
    Listener_ = -1;
  }
#ifdef _WIN32
  if (WinsockUp_) WSACleanup();
#endif
  WinsockUp_ = false;
}

void TPlayerEmulator::Serve() noexcept {
  const auto Listener = static_cast<TSocket>(Listener_);
  for (int Served = 0; !StopRequested_.load() && (Options_.Sessions == 0 || Served < Options_.Sessions);) {
    TPollFd Fd{};
    Fd.fd = Listener;
    Fd.events = POLLIN;
    if (PollOne(Fd, kPollSliceMs) <= 0) continue;
    const TSocket Client = accept(Listener, nullptr, nullptr);
    if (Client == kNoSocket) continue;
    SetNonBlocking(Client);
    const int On = 1;
    // Every write leaves at once as its own segment, as the faults need.
    setsockopt(Client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&On), sizeof On);
    bool ByClient = true;
    try {
      TSession Session(*this, Client);
      ByClient = Session.Run();
    } catch (...) {
      // Out of memory or the like: the session is over either way.
    }
    ++Served;
    if (Options_.Sessions != 0 && Served >= Options_.Sessions) {
      // Served its count: later connects are refused, already when the waiters wake.
      CloseSocket(Listener);
      Listener_ = -1;
    }
    EndSession(ByClient);
  }
  if (Listener_ != -1) {
    // Stopped: a client still in the backlog sees an end, not the reset a close would give it.
    for (TSocket Waiting; (Waiting = accept(Listener, nullptr, nullptr)) != kNoSocket;) {
      shutdown(Waiting, kShutSend);
      CloseSocket(Waiting);
    }
    CloseSocket(Listener);
    Listener_ = -1;
  }
}

void TPlayerEmulator::Record(std::string_view Raw) {
  if (!Options_.KeepRecord) return;
  std::lock_guard Lock(Mutex_);
  Received_ += Raw;
}

void TPlayerEmulator::AddLine(const std::string& Line) {
  if (!Options_.KeepRecord) return;
  std::lock_guard Lock(Mutex_);
  Lines_.push_back(Line);
}

void TPlayerEmulator::EndSession(bool ByClient) {
  {
    std::lock_guard Lock(Mutex_);
    ++SessionsEnded_;
    if (ByClient) ++ClientCloses_;
  }
  Changed_.notify_all();
}

std::string TPlayerEmulator::Received() const {
  std::lock_guard Lock(Mutex_);
  return Received_;
}

std::vector<std::string> TPlayerEmulator::Lines() const {
  std::lock_guard Lock(Mutex_);
  return Lines_;
}

int TPlayerEmulator::SessionsEnded() const {
  std::lock_guard Lock(Mutex_);
  return SessionsEnded_;
}

int TPlayerEmulator::ClientCloses() const {
  std::lock_guard Lock(Mutex_);
  return ClientCloses_;
}

bool TPlayerEmulator::WaitForSessions(int N, std::chrono::milliseconds Limit) {
  std::unique_lock Lock(Mutex_);
  return Changed_.wait_for(Lock, Limit, [&] { return SessionsEnded_ >= N; });
}

bool TPlayerEmulator::WaitForClientClose(std::chrono::milliseconds Limit) {
  std::unique_lock Lock(Mutex_);
  return Changed_.wait_for(Lock, Limit, [&] { return ClientCloses_ >= 1; });
}

}  // namespace emu
