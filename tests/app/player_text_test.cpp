// The player's text through the window's session, fed read by read as a network may cut it:
// where the password is masked and where nothing is, the prompts that escape sequences follow,
// the kept text's halving, and the one prompt rule the search shares with the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "app/unit1.h"
#include "platform/thread/main_thread.h"
#include "telnet/player_search.h"
#include "tests/support/dialogue.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/test_resolver.h"
#include "tests/support/user_texts.h"
#include "tools/escape/escaped.h"

using escape::Quoted;
using P = TScriptedPeer;

namespace {

const std::string kShell = dialogue::kShellPrompt;
const std::vector<std::string>& kScript = dialogue::kScript;
const std::string kMask = usertexts::Cp1251("PasswordMask");
const std::string kInterrupted = usertexts::Cp1251("Interrupted");
const std::string kMayBe = usertexts::Cp1251("MayBeWithoutNdas");
const std::string kSeparator = usertexts::Cp1251("Separator");
const std::string kModuleFailed = usertexts::Cp1251("ModuleFailedStart");

std::string QuotedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + Quoted(l);
  return out;
}

// A window whose settings hold Password, its address field pointed at a loopback peer that only
// records the lines it gets. The test feeds the player's text itself and the reader hears
// nothing, so no first-word wait.
struct TWindow {
  explicit TWindow(const std::string& password)
      : form(view, {.Password = password, .SettingsFile = "/s.ini", .Resolver = &resolver, .FirstWordLimitMs = 0}) {
    form.Created();
  }
  ~TWindow() { form.Closing(); }

  TRecordingView view;
  const TResolverCalls resolver = testresolver::Calls();
  TForm1 form;
};

struct TRun {
  std::vector<std::string> Lines, Log;
};

int gRuns = 0;

// One session whose player writes Turns (each ended by a cut: what it writes before it waits for
// the next line), cut into reads at Cuts (offsets into all of them), then closed.
TRun Feed(TWindow& w, const std::vector<std::string>& turns, const std::vector<std::size_t>& cuts) {
  const std::string address = "127.3." + std::to_string(gRuns / 250) + "." + std::to_string(gRuns % 250 + 1);
  ++gRuns;
  P peer(address, 23, {});
  w.view.Address = address;
  const std::size_t before = w.view.Log.size();
  w.form.Click("BitBtn1");
  EXPECT_FALSE(w.view.StartEnabled) << "no connection: " << QuotedLines(w.view.Log);
  std::size_t offset = 0;
  auto cut = cuts.begin();
  for (const std::string& turn : turns) {
    for (std::size_t at = 0; at < turn.size();) {
      while (cut != cuts.end() && *cut <= offset + at) ++cut;
      const std::size_t end = cut == cuts.end() ? turn.size() : std::min(turn.size(), *cut - offset);
      w.form.Telnet1DataAvailable(w.form.Telnet1, turn.substr(at, end - at));
      at = end;
    }
    offset += turn.size();
  }
  w.form.Telnet1.CloseConnection();  // the end step, as the player's close would run it
  EXPECT_TRUE(peer.WaitClientClosed(std::chrono::seconds(5)));
  return {peer.Lines(), {w.view.Log.begin() + static_cast<std::ptrdiff_t>(before), w.view.Log.end()}};
}

// Every cut of the turns gives Lines and Log.
void ExpectEveryCut(TWindow& w, const std::vector<std::string>& turns, const std::vector<std::string>& lines,
                    const std::vector<std::string>& log) {
  std::size_t size = 0;
  for (const std::string& turn : turns) size += turn.size();
  for (const std::vector<std::size_t>& cuts : dialogue::Cuts(size)) {
    std::string where;
    for (std::size_t at : cuts) where += " " + std::to_string(at);
    SCOPED_TRACE("cut at" + (cuts.empty() ? std::string(" nothing") : cuts.size() > 8 ? " many" : where));
    const TRun run = Feed(w, turns, cuts);
    EXPECT_EQ(run.Lines, lines);
    EXPECT_EQ(run.Log, log) << QuotedLines(run.Log);
    if (testing::Test::HasFailure()) return;  // one cut's story is enough
  }
}

class PlayerText : public testing::Test {
 protected:
  void SetUp() override { mainthread::MarkMainThread(); }
};

// The shapes of an echo a terminal shows as the password: each is masked, whole and cut
// anywhere, and no word of the password is left in the log.
TEST_F(PlayerText, EveryShapeOfAnEchoIsMasked) {
  const std::string shell = "[root]:~#" + kScript[0];
  struct Case {
    const char* why;
    std::string password, echo;
  };
  const Case cases[] = {
      {"a window title inside", "s3cr3t-PW", "s3c\x1B]0;t\x07r3t-PW"},
      {"a window title ended by ESC \\", "s3cr3t-PW", "s3c\x1B]0;t\x1B\\r3t-PW"},
      {"a charset designation inside", "s3cr3t-PW", "s3c\x1B(Br3t-PW"},
      {"an 8-bit CSI inside", "s3cr3t-PW", "s3c\x9B" "0mr3t-PW"},
      {"a typo and the backspace that erased it", "s3cr3t-PW", "s3cx\x08r3t-PW"},
      {"a letter typed twice, the first erased", "s3cr3t-PW", "s3cr\x08r3t-PW"},
      {"all of them at once, in capitals", "s3cr3t-PW", "S3\x1B(BCx\bR\x1B]2;t\x07" "3\x9BKT-pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + Quoted(c.echo));
    TWindow w(c.password);
    ExpectEveryCut(w, {"login: ", "Password: ", c.echo + "\r\n" + kShell}, {"root", c.password, kScript[0]},
                   {"login:root", "Password:", kMask + "\r\n\r\n" + shell, kInterrupted, kMayBe, kSeparator});
  }
}

// Whether the log lets the password be read: its letters in order (in any letter case), however
// far apart, among the characters the entry shows (every byte but the control bytes, which the
// log draws as codes).
bool ShowsInOrder(std::string_view shown, std::string_view password);

// Whether the log lets the password be read or a piece of it: its letters in order, or three
// of them side by side as a terminal shows text (control bytes and all they do left out), the way
// a cursor placed before them writes them.
bool Readable(std::string_view shown, std::string_view password) {
  std::string drawn;
  for (char c : shown)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) drawn += c;
  for (std::size_t at = 0; at + 3 <= password.size(); ++at)
    if (drawn.find(password.substr(at, 3)) != std::string::npos) return true;
  return ShowsInOrder(shown, password);
}

bool ShowsInOrder(std::string_view shown, std::string_view password) {
  const auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t k = 0;
  for (char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) continue;
    if (k < password.size() && lowered(c) == lowered(password[k])) ++k;
  }
  return k == password.size();
}

// One way a player may dress up an echo, as a terminal shows it: the echo with it put in after
// the password's first At characters.
struct TDressing {
  const char* why;
  std::string (*echo)(const std::string& password, std::size_t at);
};

std::string Inserted(const std::string& password, std::size_t at, std::string_view what) {
  return password.substr(0, at) + std::string(what) + password.substr(at);
}

// Each kind of sequence and control a terminal shows as nothing, and each way it writes over
// what it showed: none of them shows the echo through the mask, at any place in it.
const TDressing kDressings[] = {
    {"ESC 7, the cursor saved", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x1B" "7"); }},
    {"ESC =, the keypad", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x1B="); }},
    {"ESC # 8 and ESC c", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x1B#8\x1B" "c"); }},
    {"a DCS string", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x1BPq\x1B\\"); }},
    {"SOS, PM and APC strings", [](const std::string& p, std::size_t at) {
       return Inserted(p, at, "\x1BXa\x1B\\\x1B^b\x1B\\\x1B_c\x1B\\");
     }},
    {"an 8-bit OSC", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x9D" "0;t\x9C"); }},
    {"an 8-bit DCS", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x90q\x9C"); }},
    {"a C1 control (HTS)", [](const std::string& p, std::size_t at) { return Inserted(p, at, "\x88"); }},
    {"the cursor moved back and the rest retyped", [](const std::string& p, std::size_t at) {
       const std::size_t back = std::min<std::size_t>(at, 2);
       return p.substr(0, at) + "\x1B[" + std::to_string(back) + "D" + p.substr(at - back);
     }},
    {"an 8-bit CSI moving back, the rest retyped", [](const std::string& p, std::size_t at) {
       const std::size_t back = std::min<std::size_t>(at, 2);
       return p.substr(0, at) + "\x9B" + std::to_string(back) + "D" + p.substr(at - back);
     }},
    {"backspaces and the rest retyped", [](const std::string& p, std::size_t at) {
       const std::size_t back = std::min<std::size_t>(at, 3);
       return p.substr(0, at) + std::string(back, '\b') + p.substr(at - back);
     }},
    {"a wrong letter, the cursor back, the right one", [](const std::string& p, std::size_t at) {
       return p.substr(0, at) + "#\x1B[D" + p.substr(at);
     }},
    {"a CR, and all of it again", [](const std::string& p, std::size_t at) { return p.substr(0, at) + "\r" + p; }},
    {"the cursor taken to its column", [](const std::string& p, std::size_t at) {
       return "\x1B[" + std::to_string(at + 1) + "G" + p.substr(at) + "\r" + p.substr(0, at);
     }},
};

// The property: whatever dressing, wherever it stands in the echo, however the reads cut it,
// the log never shows the password's letters in order nor a piece of it, and shows the rest.
TEST_F(PlayerText, ThePasswordNeverShowsAsATerminalShowsIt) {
  const std::string password = "s3cr3t-PW";
  const std::string shellLine = "\r\n\r\n[root]:~#" + kScript[0];
  for (const TDressing& d : kDressings) {
    bool held = true;  // one story per dressing: its first place and cut that shows the password
    for (std::size_t at = 0; at <= password.size() && held; ++at) {
      const std::string echo = d.echo(password, at);
      SCOPED_TRACE(std::string(d.why) + ": " + Quoted(echo));
      ASSERT_TRUE(Readable(echo, password)) << "the dressing hides the password from the log by itself";
      TWindow w(password);
      const std::vector<std::string> turns = {"login: ", "Password: ", echo + "\r\n" + kShell};
      const std::size_t echoFrom = turns[0].size() + turns[1].size();
      std::vector<std::vector<std::size_t>> cuts = {{}};
      std::vector<std::size_t> everywhere;
      for (std::size_t i = echoFrom + 1; i < echoFrom + turns[2].size(); ++i) {
        cuts.push_back({i});
        everywhere.push_back(i);
      }
      cuts.push_back(everywhere);
      for (std::size_t n = 0; n < cuts.size() && held; ++n) {
        const TRun run = Feed(w, turns, cuts[n]);
        ASSERT_EQ(run.Log.size(), 6u) << QuotedLines(run.Log);
        const std::string& entry = run.Log[2];
        held = !Readable(entry, password) && entry.ends_with(shellLine) && entry.find(kMask) != std::string::npos;
        EXPECT_TRUE(held) << Quoted(entry) << " read " << (cuts[n].size() > 1 ? "byte by byte" : cuts[n].empty() ? "whole" : "cut at " + std::to_string(cuts[n][0]));
      }
    }
  }
}

// A short password stands inside too many words to be masked in all of them: only its echo, the
// first line that shows something after it went out, is masked, and a session's log reads as with
// any other password. Four characters ("root") are masked everywhere again.
TEST_F(PlayerText, AShortPasswordIsMaskedOnlyWhereItIsEchoed) {
  std::vector<std::string> turns = {"\r\nplayer login: ", "Password: ", kShell};
  for (std::size_t i = 0; i + 1 < kScript.size(); ++i) turns.push_back(dialogue::ReplyTo(i));
  const std::vector<std::string> normal = dialogue::FullSessionLog(turns);
  ASSERT_EQ(normal[0], "player login:root");
  ASSERT_EQ(normal[2], "[root]:~#/sbin/rmmod ndas_emu");
  for (const std::string password : {"a", "ro"}) {
    SCOPED_TRACE("the password " + password);
    TWindow w(password);
    ExpectEveryCut(w, turns, dialogue::ClientLines(password), normal);
  }
  {
    SCOPED_TRACE("the password root");
    std::vector<std::string> starred = normal;
    for (std::size_t i = 2; i < 2 + kScript.size(); ++i) starred[i] = "[*****]:~#" + kScript[i - 2];
    starred[9] = "Module                  Size  Used by\r\n"
                 "ndas_emu               51488   0  (unused)\r\n"
                 "ndas_core             296032   0  [ndas_emu]\r\n"
                 "ndas_sal               42784   0  [ndas_emu ndas_core]\r\n"
                 "[*****]:~#exit";
    TWindow w("root");
    ExpectEveryCut(w, turns, dialogue::ClientLines("root"), starred);
  }
  const std::string shell = "[root]:~#" + kScript[0];
  struct Case {
    std::string password, echo;
    std::string shown;  // the entry with the first command
  };
  const Case echoes[] = {
      {"a", "a\r\n", kMask + "\r\n\r\n" + shell},
      {"ro", "RO\r\n", kMask + "\r\n\r\n" + shell},
      {"ro", "r\x1B(Bo\r\n", kMask + "\r\n\r\n" + shell},
      // The first line that shows something is the echo, however many blank ones come first.
      {"ro", "\r\nro: not found\r\n", kMask + ": not found\r\n\r\n" + shell},
      {"ro", "ro\r\nro: not found\r\n", kMask + "\r\nro: not found\r\n\r\n" + shell},  // a second line is no echo
      // Three characters are masked everywhere.
      {"abc", "abc abc\r\nabc\r\n", kMask + " " + kMask + "\r\n" + kMask + "\r\n\r\n" + shell},
  };
  for (const Case& c : echoes) {
    SCOPED_TRACE("the password " + c.password + ", its echo " + Quoted(c.echo));
    TWindow w(c.password);
    ExpectEveryCut(w, {"player login: ", "Password: ", c.echo + kShell}, {"root", c.password, kScript[0]},
                   {"player login:root", "Password:", c.shown, kInterrupted, kMayBe, kSeparator});
  }
}

// The default password has three characters, and three are masked wherever they stand: after a
// CR or an LF, in capitals, in a module's answer and so in the outcome line. One or two only in
// their echo, the first line that shows something after the password went out, dressed as any.
TEST_F(PlayerText, TheDefaultAndShortPasswordsAreHiddenWhereTheyShow) {
  const std::string shell = "[root]:~#" + kScript[0];
  struct Case {
    std::string password, echo;
    std::string shown;  // the entry with the first command
  };
  const Case echoes[] = {
      {"qxv", "\r\nqxv\r\n", kMask + "\r\n\r\n" + shell},
      {"qxv", "\rqxv\r\n", kMask + "\r\n\r\n" + shell},
      {"qxv", "\r\nsh: qxv: not found\r\nQXV\r\n", "sh: " + kMask + ": not found\r\n" + kMask + "\r\n\r\n" + shell},
      {"ab", "\nab\r\n", kMask + "\r\n\r\n" + shell},
      {"a", "\r\n\x1B[0m\r\na\r\n", kMask + "\r\n\r\n" + shell},
      {"ro", "r\x1BPq\x1B\\o\r\n", kMask + "\r\n\r\n" + shell},
      {"ro", "r\x9D" "0;t\x9Co\r\n", kMask + "\r\n\r\n" + shell},
  };
  for (const Case& c : echoes) {
    SCOPED_TRACE("the password " + c.password + ", its echo " + Quoted(c.echo));
    TWindow w(c.password);
    ExpectEveryCut(w, {"player login: ", "Password: ", c.echo + kShell}, {"root", c.password, kScript[0]},
                   {"player login:root", "Password:", c.shown, kInterrupted, kMayBe, kSeparator});
  }
  // An echo after a line end, and then the player hung up: the session's last words are the echo.
  {
    SCOPED_TRACE("the password ab, echoed after CR LF, then the close");
    TWindow w("ab");
    ExpectEveryCut(w, {"player login: ", "Password: ", "\r\nab"}, {"root", "ab"},
                   {"player login:root", "Password:", kMask, kInterrupted, kSeparator});
  }
  // The player quotes the default in rmmod's answer: the outcome line names the failure in the
  // player's words, without it.
  std::vector<std::string> turns = {"player login: ", "Password: ", kShell,
                                    "\r\nqxv\r\nrmmod: ndas_emu: Device or resource busy" + kShell};
  for (std::size_t i = 1; i + 1 < kScript.size(); ++i) turns.push_back(dialogue::ReplyTo(i));
  std::size_t size = 0;
  for (const std::string& t : turns) size += t.size();
  TWindow w("qxv");
  for (const std::vector<std::size_t>& cuts : dialogue::Cuts(size)) {
    const TRun run = Feed(w, turns, cuts);
    EXPECT_EQ(run.Lines, dialogue::ClientLines("qxv"));
    bool named = false;
    for (const std::string& entry : run.Log) {
      std::string lowered = entry;
      for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(lowered.find("qxv"), std::string::npos) << Quoted(entry);
      named = named || (entry.starts_with(kModuleFailed) && entry.find("Device or resource busy") != std::string::npos);
    }
    EXPECT_TRUE(named) << "no outcome line names the failure: " << QuotedLines(run.Log);
    if (HasFailure()) return;
  }
}

// A prompt that a window title or a terminal reset follows still waits for its answer, and the
// log shows neither at its ends, however the reads cut them from the prompt. A login prompt that
// comes again before any password prompt gets no second user name.
TEST_F(PlayerText, PromptsPastEscapeSequencesAndTheUserNameOnce) {
  const std::string secret = "pw-s3cret";
  struct Case {
    const char* why;
    std::vector<std::string> turns, lines, log;
  };
  const Case cases[] = {
      {"window titles after both prompts", {"login: \x1B]0;player\x07", "Password: \x1B]0;x\x07", kShell},
       {"root", secret, kScript[0]},
       {"login:root", "Password:", "[root]:~#" + kScript[0], kInterrupted, kMayBe, kSeparator}},
      {"a charset designation and a colour reset", {"login: \x1B(B\x1B[m", "Password: \x1B(B \x1B[m", kShell},
       {"root", secret, kScript[0]},
       {"login:root", "Password:", "[root]:~#" + kScript[0], kInterrupted, kMayBe, kSeparator}},
      {"an 8-bit CSI, blanks and a title ended by ESC \\ in a mix",
       {"login: \x9B" "0m \x1B]2;t\x1B\\\r\n", "Password: ", kShell},
       {"root", secret, kScript[0]},
       {"login:root", "Password:", "[root]:~#" + kScript[0], kInterrupted, kMayBe, kSeparator}},
      {"the user name goes once: a login prompt again before the password prompt gets nothing",
       {"login: ", "\r\nlogin: ", "Password: "},
       {"root", secret},
       {"login:root", "login: Password:", kInterrupted, kSeparator}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TWindow w(secret);
    ExpectEveryCut(w, c.turns, c.lines, c.log);
  }
}

// What the kept text's halving at 64 KiB must do, from outside: cut wherever the reads make it
// cut, the kept part never starts with a piece of the password's echo, and the log shows the
// newest text.
TEST_F(PlayerText, TheHalvingNeverKeepsAPieceOfAnEcho) {
  const std::string secret = "pw-s3cret";
  const std::string line = std::string(62, 'x') + "\r\n";
  std::string older, newer;
  while (older.size() < 40000) older += line;
  while (newer.size() < 40000) newer += line;
  newer += "the newest line";
  const std::string text = older + secret + newer + kShell;
  const std::size_t start = 7 + 10;  // "login: ", "Password: "
  for (std::size_t into = 0; into <= secret.size(); ++into) {
    // The read that takes the text past 64 KiB ends half of it past this point of the echo.
    const std::size_t halfway = older.size() + into;
    SCOPED_TRACE("the halving's cut " + std::to_string(into) + " bytes into the echo");
    TWindow w(secret);
    const TRun run = Feed(w, {"login: ", "Password: ", text}, {start + halfway + 32768});
    EXPECT_EQ(run.Lines, (std::vector<std::string>{"root", secret, kScript[0]}));
    ASSERT_EQ(run.Log.size(), 6u) << QuotedLines(run.Log);
    const std::string& kept = run.Log[2];
    for (std::size_t at = 0; at + 3 <= secret.size(); ++at)
      EXPECT_EQ(kept.find(secret.substr(at, 3)), std::string::npos) << "a piece of the echo: " << secret.substr(at, 3);
    EXPECT_TRUE(kept.ends_with("xx\r\nthe newest line\r\n[root]:~#" + kScript[0])) << Quoted(kept.substr(kept.size() - 60));
    EXPECT_LE(kept.size(), 65536u);
  }
}

// The halving through a dressed echo: each dressing of the table above, and a window title of
// 70 KB inside the echo (7- and 8-bit) and a DCS as long, with the halving's cut at each of the
// echo's bytes (of the long strings, those near their ends): the log shows no piece of the
// password and still the newest text.
TEST_F(PlayerText, TheHalvingKeepsNoPieceOfADressedEcho) {
  const std::string secret = "s3cr3t-PW";
  const std::string line = std::string(62, 'x') + "\r\n";
  std::string older, newer;
  while (older.size() < 40000) older += line;
  while (newer.size() < 40000) newer += line;
  newer += "the newest line";
  const std::string title(70000, 't');
  // After a long string, little more: so that the read after the halving's takes the text past
  // 64 KiB again and halves it inside the string.
  std::string little;
  while (little.size() < 600) little += line;
  little += "the newest line";
  struct Case {
    std::string why, echo, after;
  };
  std::vector<Case> cases = {
      {"a 70 KB title", "s3c\x1B]0;" + title + "\x07r3t-PW", little},
      {"a 70 KB 8-bit title", "s3c\x9D" + title + "\x9Cr3t-PW", little},
      {"a 70 KB DCS", "s3c\x1BP" + title + "\x1B\\r3t-PW", little},
  };
  for (const TDressing& d : kDressings) cases.push_back({d.why, d.echo(secret, 4), newer});
  const std::size_t start = 7 + 10;  // "login: ", "Password: "
  for (const Case& c : cases) {
    std::vector<std::size_t> intos;
    for (std::size_t into = 0; into <= c.echo.size(); ++into)
      if (into < 12 || into + 12 > c.echo.size()) intos.push_back(into);
    bool held = true;  // one story per case: its first cut that shows a piece of the password
    for (std::size_t n = 0; n < intos.size() && held; ++n) {
      const std::size_t into = intos[n];
      SCOPED_TRACE(c.why + ": the halving's cut " + std::to_string(into) + " bytes into the echo");
      TWindow w(secret);
      const TRun run =
          Feed(w, {"login: ", "Password: ", older + c.echo + c.after + kShell}, {start + older.size() + into + 32768});
      EXPECT_EQ(run.Lines, (std::vector<std::string>{"root", secret, kScript[0]}));
      ASSERT_EQ(run.Log.size(), 6u) << QuotedLines(run.Log);
      const std::string& kept = run.Log[2];
      for (std::size_t at = 0; at + 3 <= secret.size() && held; ++at) {
        held = kept.find(secret.substr(at, 3)) == std::string::npos;
        EXPECT_TRUE(held) << "a piece of the echo: " << secret.substr(at, 3);
      }
      held = held && !ShowsInOrder(kept, secret);
      EXPECT_TRUE(held) << "the password in order";
      EXPECT_TRUE(kept.ends_with("xx\r\nthe newest line\r\n[root]:~#" + kScript[0])) << Quoted(kept.substr(kept.size() - 60));
      EXPECT_LE(kept.size(), 65536u);
    }
  }
}

// A login prompt in the very read that takes the text past 64 KiB is answered, and the log shows
// the newest of the banner before it.
TEST_F(PlayerText, ALoginPromptInTheReadThatCrosses64KiBIsAnswered) {
  std::string banner;
  for (int n = 1; banner.size() < 70000; ++n) banner += "boot message " + std::to_string(100000 + n) + "\r\n";
  const std::string turn = banner + "player login: ";
  const std::vector<std::vector<std::size_t>> reads = {{}, {60000}, {65535}, {65536}, {65537}, {turn.size() - 1}};
  for (const std::vector<std::size_t>& cuts : reads) {
    SCOPED_TRACE("cut at " + (cuts.empty() ? std::string("nothing") : std::to_string(cuts[0])));
    TWindow w("pw-s3cret");
    const TRun run = Feed(w, {turn}, cuts);
    EXPECT_EQ(run.Lines, std::vector<std::string>{"root"});
    ASSERT_EQ(run.Log.size(), 3u) << QuotedLines(run.Log);
    EXPECT_TRUE(run.Log[0].ends_with(banner.substr(banner.size() - 2000) + "player login:root"));
    EXPECT_EQ(run.Log[0].find("boot message 100001\r\n"), std::string::npos) << "the oldest text is gone";
    EXPECT_EQ(run.Log[1], kInterrupted);
  }
}

// One prompt rule for the session and the search: each banner, fed whole, is answered by the
// session exactly when the search lists its host, with the line given; and however it is cut,
// the session answers it at a read exactly when the search, reading the same reads, would list it.
TEST_F(PlayerText, TheSearchAndTheSessionTakeTheSameBannersForAPrompt) {
  struct Case {
    const char* why;
    std::string banner;
    std::optional<std::string> shown;  // the search's line for it; nothing: no prompt
  };
  const Case cases[] = {
      {"a plain prompt", "\r\nBusyBox v1.1\r\n\r\n(none) login: ", "(none) login:"},
      {"\"Last login:\" is no prompt", "\r\nLast login: Tue Dec 15 21:04:11 on ttyp0\r\n", std::nullopt},
      {"\"login:\" in mid-text is none", "\r\nPlease login: as guest\r\n", std::nullopt},
      {"a window title after it", "\r\nplayer login: \x1B]0;player\x07", "player login:"},
      {"a charset designation and a colour reset after it", "\r\nplayer login: \x1B(B\x1B[m", "player login:"},
      {"CR LF after it", "\r\nplayer login: \r\n", "player login:"},
      {"a title not ended yet", "\r\nplayer login: \x1B]0;pla", std::nullopt},
      {"a control byte inside is shown as its code", "\r\nA\x98\tB login: \x1B[0m", "A\\x98\\x09B login:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + Quoted(c.banner));
    const std::optional<std::string> line = PromptLine(c.banner);
    EXPECT_EQ(line.has_value(), c.shown.has_value());
    if (line && c.shown) {
      EXPECT_EQ(ShownPrompt(*line), *c.shown);
    }
    TWindow w("pw-s3cret");
    EXPECT_EQ(Feed(w, {c.banner}, {}).Lines, c.shown ? std::vector<std::string>{"root"} : std::vector<std::string>{});
    for (const std::vector<std::size_t>& cuts : dialogue::Cuts(c.banner.size())) {
      // The search reads the same reads: a host is listed at the first read whose text so far
      // ends in a prompt.
      bool listed = false;
      for (std::size_t i = 0; i <= cuts.size() && !listed; ++i)
        listed = PromptLine(c.banner.substr(0, i < cuts.size() ? cuts[i] : c.banner.size())).has_value();
      const TRun run = Feed(w, {c.banner}, cuts);
      EXPECT_EQ(!run.Lines.empty(), listed) << "cut at " << (cuts.empty() ? 0 : cuts[0]) << " of " << cuts.size();
      if (HasFailure()) return;
    }
  }
}

}  // namespace
