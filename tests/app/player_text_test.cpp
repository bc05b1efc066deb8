// The player's text through the window's session, fed read by read as a network may cut it:
// where the password is masked and where nothing is, the prompts that escape sequences follow,
// the kept text's halving, and the one prompt rule the search shares with the session.
#include <gtest/gtest.h>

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

// A short password stands inside too many words to be masked in all of them: only its echo, the
// first line after it went out, is masked, and a session's log reads as with any other password.
// Four characters ("root") are masked everywhere again.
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
      {"ro", "\r\nro: not found\r\n", "ro: not found\r\n\r\n" + shell},  // a second line is no echo
      {"abc", "abc abc\r\nabc\r\n", kMask + " " + kMask + "\r\nabc\r\n\r\n" + shell},
  };
  for (const Case& c : echoes) {
    SCOPED_TRACE("the password " + c.password + ", its echo " + Quoted(c.echo));
    TWindow w(c.password);
    ExpectEveryCut(w, {"player login: ", "Password: ", c.echo + kShell}, {"root", c.password, kScript[0]},
                   {"player login:root", "Password:", c.shown, kInterrupted, kMayBe, kSeparator});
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
