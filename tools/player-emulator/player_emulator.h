// A loopback Telnet server that plays the media player: negotiation, login, the root shell with
// the module commands, the close after "exit", and faults on request. Tests and the CLI own it on
// their thread; it serves connections side by side, each on a thread of its own, as a player's
// telnetd serves each in a process of its own.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/escape/escaped.h"

namespace emu {

// What the player does wrong, one per emulator. Every fault keeps the negotiation as usual
// unless said otherwise.
enum class TFault {
  None,             // the full dialogue, then a close after "exit"
  WrongPassword,    // every password is refused: "Login incorrect", then the login prompt again
  CloseAfterLogin,  // orderly close as soon as the user name line has arrived
  ResetMidScript,   // after the 3rd shell command line: reset (RST) instead of an answer
  Silence,          // accepts, records what the client sends, never sends a byte
  SplitPrompt,      // each prompt in two writes cut inside its pattern, kSplitPause between
  BytePerWrite,     // every byte on the wire (commands too) in a write of its own
  Flood,            // kFloodBytes of console text after the banner, then the login prompt
  Cp1251Output,     // banner and command output in CP1251 Cyrillic, with 0xFF data bytes
  LastLogin,        // after the password a "Last login: ..." line in a write of its own
  LastLoginWithPrompt,  // the same line and the first shell prompt in one write
  LsmodMissingOne,  // insmod ndas_emu.o fails, and lsmod lists ndas_sal and ndas_core only
  LsmodNone,        // every insmod fails, and lsmod lists no module
  LsmodLookalikes,  // lsmod lists only modules whose names contain the three (ndas_emu_old, ...)
                    // and a module that names the three mid-line, in its "Used by" column
  LsmodSplit,       // lsmod's output in two writes, the first without the prompt, kSplitPause between
  PasswordInBanner, // a notice that mentions "password:" in a write of its own before the login
                    // prompt, kSplitPause before it
  Echo,             // every line the client sends comes back at the start of the next write
  RootWithoutPassword,  // no password prompt: after the user name a notice that mentions
                        // "password:" and the first shell prompt, in one write
  NegotiationStorm, // after the accept, terminal-type requests without end, and never reads a byte
  Drip,             // after the negotiation, one byte every kDripPause and never a prompt
  CloseAfterLsmod,  // lsmod's output without the prompt, then an orderly close
  ModulesBusy,      // every module in use: rmmod "rmmod: ndas_emu: Device or resource busy",
                    // insmod "insmod: ndas_sal.o: File exists", lsmod lists the three
  OneModuleBusy,    // the same for ndas_sal alone; the other two unload and load as usual
  TaintWarnings,    // each insmod warns that its module taints the kernel, and loads it
  NotLoadedBefore,  // ndas_emu is out before the first connection: rmmod ndas_emu answers that it
                    // is not loaded, in the words of the Tool; the rest as usual
  LoginIncorrectClose,  // after the password: "Login incorrect", then an orderly close
  ResetAfterRmmodOnce,  // the first session resets once the first rmmod line has arrived; later
                        // sessions as usual
  ResetAfterRmmod,  // every session resets once the first rmmod line has arrived
  UnloadThenResetOnce,  // the first session unloads ndas_emu on the first rmmod, then resets
                        // before its answer; later sessions meet ndas_emu absent
  RmmodMissing,     // the shell has no /sbin/rmmod (its words by the Tool's shell); nothing unloads
  LongAnswer,       // rmmod ndas_emu: "rmmod: ERROR: Module ndas_emu is in use by: holder_000
                    // holder_001 ... holder_099" on one line, and the module stays
  // Escape sequences a shell or login(1) may write after a prompt, in the prompt's write:
  PromptOsc,        // a window title (OSC ended by BEL) after the login and the password prompt
  PromptCharset,    // a charset designation and a colour reset (ESC ( B ESC [ m) after each
};

// The CLI's names: "none", "wrong-password", "close-after-login", "reset-mid-script", "silence",
// "split-prompt", "byte-per-write", "flood", "cp1251-output", "last-login",
// "last-login-with-prompt", "lsmod-missing-one", "lsmod-none", "lsmod-lookalikes", "lsmod-split",
// "password-in-banner", "echo", "root-without-password", "negotiation-storm", "drip",
// "close-after-lsmod", "modules-busy", "one-module-busy", "taint-warnings", "not-loaded-before",
// "login-incorrect-close", "reset-after-rmmod-once", "reset-after-rmmod", "unload-then-reset-once",
// "rmmod-missing", "long-answer"; "prompt-osc", "prompt-charset".
std::string_view FaultName(TFault Fault);
std::optional<TFault> FaultFromName(std::string_view Name);

// Whose module tools the player has, and so how rmmod and insmod word their answers. Under every
// tool the modules' state is kept across the emulator's connections: a module one connection
// unloaded is absent on the next, and insmod of a loaded one says it is there already.
enum class TModuleTool {
  Modutils,    // modutils 2.4, the default: "rmmod: module ndas_emu is not loaded",
               // "Using /lib/modules/2.4.22-em86xx/ndas_sal.o", "insmod: a module named ndas_sal
               // already exists"; the shell (ash): "-sh: /sbin/rmmod: not found"
  BusyBoxOld,  // "rmmod: ndas_emu: No such file or directory", insmod silent,
               // "insmod: A module named ndas_sal already exists"; ash
  BusyBoxNew,  // "rmmod: can't unload module 'ndas_emu': No such file or directory", insmod silent,
               // "insmod: can't insert 'ndas_sal.o': File exists"; ash
  Kmod,        // "rmmod: ERROR: Module ndas_emu is not currently loaded", insmod silent,
               // "insmod: ERROR: could not insert module ndas_sal.o: File exists"; the shell
               // (bash): "-bash: /sbin/rmmod: No such file or directory"
  KmodOld,     // the same, but "rmmod: ERROR: Module ndas_emu does not exist in /proc/modules"
};

// The CLI's names: "modutils", "busybox-old", "busybox-new", "kmod", "kmod-old".
std::string_view ToolName(TModuleTool Tool);
std::optional<TModuleTool> ToolFromName(std::string_view Name);

struct TPlayerOptions {
  std::string Address = "127.0.0.1";  // canonical dotted IPv4 in 127.0.0.0/8 (ParseLoopbackAddress)
  int Port = 23;                       // 0: any free port (see TPlayerEmulator::BoundPort)
  TFault Fault = TFault::None;
  TModuleTool Tool = TModuleTool::Modutils;
  std::string Password = "qxv";        // the one password accepted, for "root" (unless WrongPassword)
  bool AskTerminalType = true;         // also DO TERMINAL-TYPE, and SB TTYPE SEND after WILL
  int Sessions = 1;                    // connections served before it stops listening; 0: no limit
  // Address may also be a documentation address (192.0.2.0/24, 198.51.100.0/24), for a test's
  // own LAN of network namespaces; never any other.
  bool AllowTestLan = false;
  bool KeepRecord = true;              // false: Received() and Lines() stay empty (long runs)
  // Called on the connection's thread after each write with the bytes it put on the wire; the
  // emulator writes nothing more on that connection until it returns. A test holds it there until the client has
  // read that write, so that no read joins two writes. Empty: no call.
  std::function<void(std::string_view Raw)> AfterWrite;
};

// The pause between the two writes of a split prompt; long enough that a client reading
// promptly sees two chunks.
inline constexpr std::chrono::milliseconds kSplitPause{50};
// The pause between two bytes of the Drip fault: much shorter than any silence limit, so only a
// limit on the whole session ends it.
inline constexpr std::chrono::milliseconds kDripPause{250};
// How long the emulator waits for the client's answers to its negotiation before it goes on
// with the banner regardless (a client that does not speak Telnet still gets its prompts).
inline constexpr std::chrono::milliseconds kNegotiationLimit{1000};
// The size of the Flood fault's console text, more than 1 MiB.
inline constexpr std::size_t kFloodBytes = 1280 * 1024;
// The longest data line and the longest subnegotiation (option and parameters) a client may
// send; one byte more and the emulator disconnects it, so a client that never ends either cannot
// make it hold more and more.
inline constexpr std::size_t kClientUnitLimit = 64 * 1024;
// The most connections served at once; one more waits in the listener's backlog until one of
// them ends, so a flood of connects cannot take a thread each without end.
inline constexpr int kMaxConnectionsAtOnce = 32;

// The text of each write the player makes in a full session without faults (or with
// Cp1251Output, when Cp1251 is true), Telnet escaping undone (a 0xFF data byte appears once),
// after the negotiation, in order:
//   [0] the banner and the login prompt "player login: ",
//   [1] the password prompt "Password: ",
//   [2] the first shell prompt "\r\n[root]:~# ",
//   [3 + i] the output of script command i (i = 0..6, "/sbin/rmmod ndas_emu" .. "lsmod") with
//           the shell prompt "\r\n[root]:~# " after it.
// "exit" gets no text: the player closes the connection. Each write reaches a client reading
// promptly as one chunk, because the player writes again only after the client's next line.
std::vector<std::string> SessionTexts(bool Cp1251 = false);

// The negotiation the player sends first, in one write:
// IAC DO ECHO, IAC DO NAWS, IAC WILL ECHO, IAC WILL SGA, and with AskTerminalType IAC DO TTYPE.
// On the client's IAC WILL TTYPE it sends IAC SB TTYPE SEND IAC SE once. It then waits until
// the client has answered every one of them (and sent its SB TTYPE IS, if it agreed), at most
// kNegotiationLimit, before the banner. It answers none of the client's own commands.
std::string NegotiationBytes(bool AskTerminalType);

class TPlayerEmulator {
 public:
  // Throws std::invalid_argument unless ParseLoopbackAddress accepts Options.Address (so
  // "0.0.0.0", "localhost", "127.1", "127.0.0.01" and every other address are refused).
  explicit TPlayerEmulator(TPlayerOptions Options);
  // Stops, as Stop() does.
  ~TPlayerEmulator();
  TPlayerEmulator(const TPlayerEmulator&) = delete;
  TPlayerEmulator& operator=(const TPlayerEmulator&) = delete;

  // Owner's thread, once: binds and listens on exactly Address:Port, never on a wildcard address
  // (throws std::runtime_error naming the address and the system's error), then serves on its
  // own thread. Each connection is served on a thread of its own, up to kMaxConnectionsAtOnce
  // side by side, so a client that never speaks holds up nobody else; one more waits in the
  // backlog until one ends. From the accept of the last of Sessions on, connects are refused.
  void Start();

  // Owner's thread: closes the connections being served in an orderly way (each client sees the
  // end of the stream), stops listening, and joins its threads; at most ~50 ms.
  // Idempotent; Received() and the rest stay readable afterwards.
  void Stop();

  // The port actually bound, once Start() has returned (useful with Port 0).
  int BoundPort() const { return BoundPort_.load(); }

  // Any thread. Every byte the clients sent, Telnet commands and all, exactly as received:
  // session by session in the order of their accepts, each session's bytes whole and in order
  // (sessions served side by side do not mix here).
  std::string Received() const;

  // Any thread. The clients' lines, session by session as in Received(): Telnet commands
  // removed, IAC IAC taken as one 0xFF, split at the line ends, which are left out. A line ends
  // at CR LF, CR NUL, a lone CR or a lone LF (real clients send CR NUL or CR LF for Return). A
  // last line that never got its line end is not included.
  std::vector<std::string> Lines() const;

  // Any thread. Sessions ended so far (a session is one accepted connection; it ends when
  // either side closes or resets it), and of those, the ones the client ended.
  int SessionsEnded() const;
  int ClientCloses() const;

  // Any thread: wait until at least n sessions have ended / the client has ended at least one
  // connection; false when `limit` passed first.
  bool WaitForSessions(int n, std::chrono::milliseconds limit);
  bool WaitForClientClose(std::chrono::milliseconds limit);

  // Called on the connection's thread with each unit the client sent, raw: every Telnet command
  // alone, and every data line with its line end; assign before Start(). The CLI prints these.
  // It and OnClientDropped are never called for two connections at once, so no printed line
  // mixes with another.
  std::function<void(std::string_view Raw)> OnClientUnit;
  // Called on the connection's thread, before the close, when the emulator disconnects a client for
  // what it sent, with a line that says why: "client disconnected: line longer than 65536 bytes"
  // or "... subnegotiation longer than 65536 bytes". Assign before Start(). The CLI prints it.
  std::function<void(std::string_view Why)> OnClientDropped;

 private:
  class TSession;
  // What one session's client sent.
  struct TRecord {
    std::string Received;
    std::vector<std::string> Lines;
  };
  void Serve() noexcept;
  // One accepted connection, from its dialogue to the end of the session; Index: how many
  // were accepted before it.
  void ServeOne(std::intptr_t Client, int Index) noexcept;
  void Record(int Index, std::string_view Raw);
  void AddLine(int Index, const std::string& Line);
  TRecord& RecordOf(int Index);
  void EndSession(bool ByClient);

  const TPlayerOptions Options_;
  std::array<unsigned char, 4> Bind_{};  // Options_.Address, parsed once
  // The listening socket (int on POSIX, SOCKET on Windows); -1 when none. Closed by the serving
  // thread once its last session is accepted or served, else by Stop().
  std::atomic<std::intptr_t> Listener_{-1};
  std::atomic<int> BoundPort_{0};
  std::atomic<bool> StopRequested_{false};
  std::thread Thread_;

  // Guarded by Mutex_: written by the connections' threads, read by any.
  mutable std::mutex Mutex_;
  std::condition_variable Changed_;
  std::vector<TRecord> Records_;  // by session index
  int SessionsEnded_ = 0;
  // ndas_sal, ndas_core, ndas_emu: whether each is loaded, for all connections alike.
  std::array<bool, 3> Loaded_{true, true, true};
  int ClientCloses_ = 0;
  // Held while OnClientUnit or OnClientDropped runs.
  std::mutex CallbackMutex_;
};

// Bytes as a readable C-style literal body: printable ASCII as is, backslash as \\, CR, LF,
// TAB and NUL as \r \n \t \0, every other byte as \xHH (upper-case hex). The tests' one
// escaping helper, so the printout and their messages read alike. Any thread.
using escape::Escaped;

// The four bytes of Address, in order, when it is one IPv4 address in 127.0.0.0/8 written in
// canonical dotted form: four decimal numbers 0..255 without leading zeros, separated by single
// dots, with nothing before, between or after them. Anything else (127.1, 0177.0.0.1,
// 2130706433, 127.0.0.01, blanks, a name) gives nullopt. DocumentationToo also takes the same
// form in 192.0.2.0/24 and 198.51.100.0/24, and nothing else.
std::optional<std::array<unsigned char, 4>> ParseLoopbackAddress(std::string_view Address,
                                                                 bool DocumentationToo = false);

}  // namespace emu
