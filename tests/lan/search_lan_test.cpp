// The search over the real system calls, in the LAN that lan.sh builds: run by run-lan-tests.sh
// once per layout (NDAS_LAN one, several, none; one-client: layout one with a player beside it
// that serves one client at a time and speaks after 400 ms; terminal-type: layout one with a
// player beside it, behind the same slow link, whose telnetd waits for the terminal type before
// its login; fewest-descriptors, descriptors-256, descriptors-1024: layout one at ulimit -n 64
// and 256, layout several at 1024), and in layout one once per fault of the path to the player
// (NDAS_LAN_FAULT: its first SYN dropped, refused with a reset, its first SYN-ACK dropped, the
// handshake's last ACK dropped, 500 ms each way), never outside it. Main thread and the search's.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/net/local_address.h"
#include "platform/thread/main_thread.h"
#include "telnet/player_search.h"
#include "tests/lan/lan_records.h"
#include "tests/support/pump.h"

namespace {

using namespace std::chrono;

std::string Text(const std::vector<TSearchHit>& players) {
  std::string s;
  for (const TSearchHit& p : players) s += DottedAddress(p.Address) + " " + p.Prompt + "\n";
  return s;
}

std::string Text(const std::vector<TIPv4Network>& networks) {
  std::string s;
  for (const TIPv4Network& n : networks) s += (s.empty() ? "" : ", ") + DottedNetwork(n);
  return s;
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += !entry.path().empty();
  return n;
}

struct TLayout {
  const char* Networks;
  const char* Players;
};

// How long a search may take: the connect window and its late answers, by when every empty
// address is let go, or the prompt's floor after the hosts' accepts at once, by when the hosts
// that accept and stay silent are; behind a delay, the prompt's ceiling after the window.
int SearchLimitMs(const TSearchLimits& limits) {
  const int window = limits.ConnectMs + limits.LateMs;
  if (lan::Env("NDAS_LAN_FAULT") == "delay") return window + limits.PromptCeilingMs;
  return std::max(window, limits.PromptFloorMs) + 150;
}

class LanSearch : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = lan::Env("NDAS_LAN");
    if (name.empty()) GTEST_SKIP() << "runs only in the LAN of tests/lan/run-lan-tests.sh";
    if (name == "one" || name == "fewest-descriptors" || name == "descriptors-256")
      Expected = {"192.0.2.0/24", "192.0.2.77 player login:\n"};
    else if (name == "one-client") Expected = {"192.0.2.0/24", "192.0.2.40 player login:\n192.0.2.77 player login:\n"};
    else if (name == "terminal-type") Expected = {"192.0.2.0/24", "192.0.2.77 player login:\n192.0.2.78 player login:\n"};
    else if (name == "several" || name == "descriptors-1024")
      Expected = {"192.0.2.0/24, 198.51.100.0/24", "192.0.2.77 player login:\n198.51.100.77 player login:\n"};
    else Expected = {"192.0.2.0/24", ""};
    Networks = SearchNetworks(SystemResolverCalls().Interfaces());
  }

  TLayout Expected{};
  std::vector<TIPv4Network> Networks;
};

TEST_F(LanSearch, FindsExactlyThePlayersInAddressOrderWithinItsLimit) {
  ASSERT_EQ(Text(Networks), Expected.Networks);
  net::TProber prober;
  TSearchLimits limits;
  const std::string fault = lan::Env("NDAS_LAN_FAULT");
  // A lost SYN or SYN-ACK must be made up for by the search's own fresh connects: without late
  // answers and with the window cut below 1 s, the kernel's resent SYN comes too late to count.
  if (fault == "syn" || fault == "synack") {
    limits.ConnectMs = 900;
    limits.LateMs = 0;
  }
  const auto start = steady_clock::now();
  const std::vector<TSearchHit> players = SearchPlayers(Networks, std::uint16_t(kTelnetPort), limits, prober);
  const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
  EXPECT_EQ(Text(players), Expected.Players);
  EXPECT_LE(took.count(), SearchLimitMs(limits)) << took.count() << " ms";
  // Behind 500 ms each way the prompt comes after three round trips at the least.
  if (fault == "delay") {
    EXPECT_GE(took.count(), 3000) << "no delay in the path";
    // Its prompt came only after the terminal-type exchange, round trips after its first bytes.
    const std::string log = lan::FileText(lan::Env("NDAS_LAN_RECORDS") + "/player-192.0.2.77.log");
    EXPECT_NE(log.find("\\xFF\\xFA\\x18\\0"), std::string::npos) << "no terminal type was sent";
  }
  // The player that waits for the terminal type: its prompt came two round trips after its first
  // bytes, and only once it had the type; it got nothing but negotiation.
  if (lan::Env("NDAS_LAN") == "terminal-type") {
    const std::string peer = lan::FileText(lan::Env("NDAS_LAN_RECORDS") + "/peer-192.0.2.78.bin");
    EXPECT_NE(peer.find(std::string("\xFF\xFA\x18\x00" "VT100\xFF\xF0", 10)), std::string::npos)
        << testing::PrintToString(peer);
    EXPECT_TRUE(lan::OnlyNegotiation(peer)) << testing::PrintToString(peer);
  }
}

#ifndef _WIN32  // a descriptor limit is POSIX
// At ulimit -n 64, 256 and 1024, soft and hard: the reserve the search promises (an eighth of the
// limit, at most 64: 8, 32, 64) stays free all through it, as the program opens that many files
// at once; the search goes in turns and says so where one network's addresses do not fit, and
// finds the players. (That the reserve is no bigger: socket_test's SocketRoom table.)
struct TReserveCase {
  const char* Layout;
  rlim_t Limit;
  int Reserve;
  bool InTurns;
};
constexpr TReserveCase kReserves[] = {
    {"fewest-descriptors", 64, 8, true},
    {"descriptors-256", 256, 32, true},  // 253 addresses
    {"descriptors-1024", 1024, 64, false},  // 506 addresses, not their fresh connects too
};

TEST_F(LanSearch, LeavesItsReserveFreeAtEachLimit) {
  const TReserveCase* c = nullptr;
  for (const TReserveCase& r : kReserves)
    if (lan::Env("NDAS_LAN") == r.Layout) c = &r;
  if (!c) GTEST_SKIP() << "needs a ulimit -n of run-lan-tests.sh";
  SCOPED_TRACE(c->Layout);
  ASSERT_EQ(Text(Networks), Expected.Networks);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_EQ(limit.rlim_cur, c->Limit);
  ASSERT_EQ(limit.rlim_max, c->Limit);
  const std::size_t before = OpenDescriptors();
  bool finished = false, inTurns = false;
  std::vector<TSearchHit> asTheyCame;
  TPlayerSearch search(
      Networks, {},
      [&](bool failed) {
        EXPECT_FALSE(failed);
        finished = true;
      },
      std::uint16_t(kTelnetPort), {},
      {.Found = [&](const TSearchHit& p) { asTheyCame.push_back(p); }, .InTurns = [&] { inTurns = true; }});
  int refused = 0;
  std::size_t most = 0;
  ASSERT_TRUE(testpump::PumpUntil(
      [&] {
        most = std::max(most, OpenDescriptors());
        std::vector<int> files(std::size_t(c->Reserve));
        for (int& f : files) refused += (f = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0;
        for (int f : files)
          if (f >= 0) close(f);
        return finished;
      },
      seconds(60)));
  EXPECT_EQ(refused, 0) << "the reserve was not left free";
  EXPECT_EQ(inTurns, c->InTurns);
  EXPECT_GE(most, before + 20) << "the search never had many addresses in flight";
  // Each as it answered, in whichever order they did.
  std::sort(asTheyCame.begin(), asTheyCame.end(),
            [](const TSearchHit& a, const TSearchHit& b) { return a.Address < b.Address; });
  EXPECT_EQ(Text(asTheyCame), Expected.Players);
}

TEST_F(LanSearch, HandsItsPlayersToTheMainThread) {
  bool finished = false;
  std::vector<TSearchHit> players;
  TPlayerSearch search(
      Networks, {},
      [&](bool failed) {
        EXPECT_TRUE(mainthread::IsMainThread());
        EXPECT_FALSE(failed);
        finished = true;
      },
      std::uint16_t(kTelnetPort), {}, {.Found = [&](const TSearchHit& p) {
        EXPECT_TRUE(mainthread::IsMainThread());
        EXPECT_FALSE(finished) << "a player told after the verdict";
        players.push_back(p);
      }});
  ASSERT_TRUE(testpump::PumpUntil([&] { return finished; }, seconds(10)));
  // In whichever order they answered.
  std::sort(players.begin(), players.end(),
            [](const TSearchHit& a, const TSearchHit& b) { return a.Address < b.Address; });
  EXPECT_EQ(Text(players), Expected.Players);
}

// The window closes in the middle of a search: it ends then, not when its course would have, lets
// every socket go, and says nothing afterwards. With a minute's wait for a prompt, the host that
// accepts and never speaks (192.0.2.31) would hold it far longer than the bound below.
TEST_F(LanSearch, EndsAtOnceWhenCancelled) {
  TSearchLimits limits;
  limits.PromptFloorMs = limits.PromptCeilingMs = 60000;
  const std::size_t before = OpenDescriptors();
  bool finished = false;
  auto search = std::make_unique<TPlayerSearch>(Networks, limits, [&](bool) { finished = true; });
  // Under way: it dials every address of the network at once, a socket each.
  ASSERT_TRUE(testpump::PumpUntil([&] { return OpenDescriptors() >= before + 100; })) << OpenDescriptors();
  const auto start = steady_clock::now();
  search.reset();
  EXPECT_LT(steady_clock::now() - start, seconds(30)) << "the cancel waited for the search's own end";
  EXPECT_EQ(OpenDescriptors(), before) << "sockets left open";
  // Whatever it queued for the main thread runs now: no verdict among it.
  while (mainthread::WaitAndRunPendingCalls(milliseconds(0))) {
  }
  EXPECT_FALSE(finished);
}
#endif

// Last, once every search of this run has been at them.
TEST_F(LanSearch, NoHostGotAnythingButNegotiation) {
  const std::string records = lan::Env("NDAS_LAN_RECORDS");
  ASSERT_FALSE(records.empty());
  for (const char* player : {"player-192.0.2.77.log", "player-198.51.100.77.log"}) {
    SCOPED_TRACE(player);
    const std::string log = lan::FileText(records + "/" + player);
    EXPECT_NE(log.find("\\xFF"), std::string::npos) << "the search never answered its negotiation";
    EXPECT_EQ(lan::FirstDataLine(log), "");
  }
  for (const char* peerFile : {"peer-192.0.2.30.bin", "peer-192.0.2.31.bin", "peer-192.0.2.40.bin"}) {
    const std::string peer = lan::FileText(records + "/" + peerFile);
    EXPECT_TRUE(lan::OnlyNegotiation(peer)) << peerFile << " " << testing::PrintToString(peer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
