// The search's pure parts and its hand-over: which line of a host's text is its prompt, how that
// line is shown, and a search whose own thread fails (its search is the test's, which dials
// nothing). Main thread and the search's.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "platform/thread/main_thread.h"
#include "telnet/player_search.h"

namespace {

struct TPromptCase {
  const char* Name;
  std::string Text;
  std::optional<std::string> Line;  // PromptLine's
  std::string Shown;                // ShownPrompt's of it
};

TEST(PlayerPrompt, LineAndHowItIsShown) {
  const std::string banner(10000, 'b');
  const TPromptCase cases[] = {
      {"no prompt", "Welcome to the router\r\n", std::nullopt, ""},
      {"a prompt after a banner", "BusyBox v1.1\r\n\r\n(none) login: ", "(none) login:", "(none) login:"},
      {"a bare LF before it", "hello\n player login:", "player login:", "player login:"},
      {"a tab and an escape sequence inside", "\r\nA\trouter \x1B[1mRouter\x1B[0m login: ", "A\trouter \x1B[1mRouter\x1B[0m login:",
       "A\\x09router \\x1B[1mRouter\\x1B[0m login:"},
      {"a bell and DEL", "x\x07y\x7Fz login:", "x\x07y\x7Fz login:", "x\\x07y\\x7Fz login:"},
      {"a long line keeps its end", banner + " login:", banner + " login:",
       "..." + std::string(50, 'b') + " login:"},
      {"\"login:\" in mid-text is none", "To login: use the sticker\r\n", std::nullopt, ""},
      {"\"Last login:\" is none", "\r\nLast login: Tue Dec 15 21:04:11 on ttyp0\r\n", std::nullopt, ""},
      {"a window title after it, and CR LF", "\r\nplayer login: \x1B]0;player\x07\r\n", "player login:", "player login:"},
      {"a charset designation and a colour reset after it", "(none) login: \x1B(B\x1B[m", "(none) login:",
       "(none) login:"},
      {"an escape sequence not ended yet", "(none) login: \x1B", std::nullopt, ""},
      {"0x98, no letter in CP1251", "\r\nA\x98" "B login: ", "A\x98" "B login:", "A\\x98B login:"},
      {"exactly sixty bytes stay whole", std::string(54, 'c') + "login:", std::string(54, 'c') + "login:",
       std::string(54, 'c') + "login:"},
      // The session's log drops a whole escape sequence at a line's start: the list does too.
      {"an attribute opens the line", "\r\n\x1B[1m player login: ", "player login:", "player login:"},
      {"a colour and a title open the line", "Welcome\r\n\x1B]0;player\x07\x1B[0;32m\t(none) login:\x1B[0m ",
       "(none) login:", "(none) login:"},
      {"an attribute at the start and inside", "\n\x1B[7mA \x1B[1mB\x1B[0m login:", "A \x1B[1mB\x1B[0m login:",
       "A \\x1B[1mB\\x1B[0m login:"},
  };
  for (const TPromptCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<std::string> line = PromptLine(c.Text);
    EXPECT_EQ(line, c.Line);
    if (line) {
      EXPECT_EQ(ShownPrompt(*line), c.Shown);
    }
    // The search asks after every read: wherever the reads cut the text, the first line it
    // takes is the whole text's.
    if (!c.Line) continue;
    for (std::size_t cut = 0; cut <= c.Text.size(); ++cut) {
      if (const std::optional<std::string> early = PromptLine(std::string_view(c.Text).substr(0, cut))) {
        EXPECT_EQ(early, c.Line) << "cut at " << cut;
        break;
      }
    }
  }
}

// A search that fails, or finds one player, as told, without a socket.
TSearchRun FakeSearch(bool Fails) {
  return [Fails](const std::vector<TIPv4Network>&, std::uint16_t, TSearchLimits, net::TProber&, const TSearchEvents&) {
    if (Fails) throw std::runtime_error("no sockets for the search");
    return std::vector<TSearchHit>{{0xC000024Du, "(none) login:"}};
  };
}

TEST(PlayerSearchThread, ReportsAFailureOrItsPlayersOnTheMainThread) {
  mainthread::MarkMainThread();
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "fails" : "finds");
    bool finished = false, failed = !fails;
    std::vector<TSearchHit> found;
    // The run returns its player untold: the search tells it, on the main thread, before the
    // verdict.
    std::size_t foundAtVerdict = 0;
    TPlayerSearch search({{0xC0000200u, 24, {0xC0000201u}}}, {}, [&](bool f) {
      EXPECT_TRUE(mainthread::IsMainThread());
      foundAtVerdict = found.size();
      failed = f;
      finished = true;
    }, 23, FakeSearch(fails), {.Found = [&](const TSearchHit& p) {
      EXPECT_TRUE(mainthread::IsMainThread());
      found.push_back(p);
    }});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finished && std::chrono::steady_clock::now() < until)
      mainthread::WaitAndRunPendingCalls(std::chrono::milliseconds(50));
    ASSERT_TRUE(finished);
    EXPECT_EQ(failed, fails);
    EXPECT_EQ(found.size(), fails ? 0u : 1u);
    EXPECT_EQ(foundAtVerdict, found.size());
  }
}

}  // namespace
