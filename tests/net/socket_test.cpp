// The system-socket module's own rules, apart from the connection above it: what one receive or
// send on a non-blocking socket reports, and the wait that another thread wakes. Loopback only; the test thread and one waiting thread.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <dirent.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "tests/support/loopback_server.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;
// A wait the wake must end long before; reaching it fails the test instead of hanging it.
constexpr int kLongWaitMs = 10000;

// A socket of the module, connected to a peer the test holds.
struct TConnected {
  loopback::TListener Listener;
  std::unique_ptr<loopback::TPeer> Peer;
  net::TSocketHandle S = net::kNoSocket;

  TConnected() {
    EXPECT_EQ(net::OpenStream(S), 0);
    EXPECT_EQ(net::StartConnect(S, kLoopback, static_cast<std::uint16_t>(Listener.Port())), 0);
    EXPECT_TRUE(net::WaitReady(S, true, kLongWaitMs));
    EXPECT_EQ(net::PendingError(S), 0);
    Peer = Listener.Accept(5s);
    EXPECT_TRUE(Peer);
  }
  ~TConnected() { net::CloseSocket(S); }
};

enum class TSeen { WouldBlock, End, Reset };

const char* NameOf(TSeen Seen) {
  switch (Seen) {
    case TSeen::WouldBlock: return "would block";
    case TSeen::End: return "end";
    case TSeen::Reset: return "reset";
  }
  return "?";
}

TSeen Classify(net::TSocketHandle S, const net::TIoResult& R) {
  if (R.Bytes == 0) return net::EndWasReset(S) ? TSeen::Reset : TSeen::End;
  if (R.Bytes < 0 && net::WouldBlock(R.Code)) return TSeen::WouldBlock;
  if (R.Bytes < 0 && net::IsReset(R.Code)) return TSeen::Reset;
  ADD_FAILURE() << "bytes " << R.Bytes << ", code " << R.Code << " (" << net::ErrorText(R.Code) << ")";
  return TSeen::End;
}

// What our side's calls report: the peer's doing, then a receive (after waiting for something
// to read, when the peer did something) or sends until one does not take it all.
TEST(SocketCalls, ReportWhatThePeerDid) {
  const struct {
    const char* Why;
    std::function<void(loopback::TPeer&)> Peer;
    bool Sending;
    TSeen Expected;
  } cases[] = {
      {"nothing sent yet", nullptr, false, TSeen::WouldBlock},
      {"the peer's orderly close", [](loopback::TPeer& P) { P.Close(); }, false, TSeen::End},
      {"the peer's reset", [](loopback::TPeer& P) { P.Reset(); }, false, TSeen::Reset},
      {"a peer that reads nothing, our buffer full", nullptr, true, TSeen::WouldBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    TConnected link;
    if (c.Peer) {
      c.Peer(*link.Peer);
      ASSERT_TRUE(net::WaitReady(link.S, false, kLongWaitMs));
    }
    net::TIoResult r;
    if (c.Sending) {
      net::SetSendBuffer(link.S, 4096);
      const std::string chunk(16384, 'x');
      do r = net::Send(link.S, chunk.data(), chunk.size());
      while (r.Bytes > 0);
    } else {
      char buffer[64];
      r = net::Receive(link.S, buffer, sizeof buffer);
    }
    EXPECT_STREQ(NameOf(Classify(link.S, r)), NameOf(c.Expected));
  }
}

// A wait without an end in sight ends when another thread wakes it, whatever it watches, and
// the wake stays for every later wait until it is rearmed.
TEST(SocketWait, AWakeFromAnotherThreadEndsIt) {
  TConnected link;
  net::TSocketHandle listener = net::kNoSocket;
  ASSERT_EQ(net::OpenStream(listener), 0);
  ASSERT_EQ(net::Listen(listener, kLoopback, 0, 1, false), 0);
  loopback::TListener full("127.0.0.1", 0);
  ASSERT_TRUE(full.FillBacklog());  // a connect there is never answered
  net::TSocketHandle dialling = net::kNoSocket;
  ASSERT_EQ(net::OpenStream(dialling), 0);
  ASSERT_EQ(net::StartConnect(dialling, kLoopback, static_cast<std::uint16_t>(full.Port())), 0);
  const struct {
    const char* Why;
    net::TWaitItem Item;
  } cases[] = {
      {"a connection with nothing to read", {link.S, false}},
      {"a listener nobody dials", {listener, false}},
      {"a connect nobody answers", {dialling, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    net::TSocketWait wait;
    ASSERT_EQ(wait.Open(), 0);
    net::TWaitItem item = c.Item;
    bool waited = true;
    std::thread waiter([&] { waited = wait.Wait(&item, 1, kLongWaitMs); });
    wait.Wake();
    waiter.join();
    EXPECT_FALSE(waited) << "the wait ran to its limit";
    EXPECT_FALSE(wait.Wait(&item, 1, kLongWaitMs)) << "a later wait was not ended";
    wait.Rearm();
    EXPECT_TRUE(wait.Wait(&item, 1, 0)) << "still woken after Rearm";
    EXPECT_FALSE(item.Ready);
  }
  net::CloseSocket(dialling);
  net::CloseSocket(listener);
}

// A wait holds every socket its caller hands it, far more than a system's default set (64 on
// Winsock): each connected socket it is asked to send on is marked, each with nothing to read is
// not, wherever it stands in the list.
TEST(SocketWait, MarksEachOfManySockets) {
  constexpr std::size_t kSockets = 600;
  net::TSocketHandle listener = net::kNoSocket;
  ASSERT_EQ(net::OpenStream(listener), 0);
  ASSERT_EQ(net::Listen(listener, kLoopback, 0, static_cast<int>(kSockets), false), 0);
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  ASSERT_TRUE(net::LocalAddress(listener, address, port));
  std::vector<net::TWaitItem> items;
  for (std::size_t i = 0; i < kSockets; ++i) {
    net::TSocketHandle s = net::kNoSocket;
    ASSERT_EQ(net::OpenStream(s), 0);
    items.push_back({s, i % 2 == 0});
    ASSERT_EQ(net::StartConnect(s, kLoopback, port), 0);
  }
  for (const net::TWaitItem& item : items) {
    ASSERT_TRUE(net::WaitReady(item.Handle, true, kLongWaitMs));
    ASSERT_EQ(net::PendingError(item.Handle), 0);
  }
  net::TSocketWait wait;
  ASSERT_EQ(wait.Open(), 0);
  ASSERT_TRUE(wait.Wait(items.data(), items.size(), kLongWaitMs));
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].Ready, items[i].ForWrite) << "socket " << i << (items[i].ForWrite ? " (send)" : " (receive)");
  for (const net::TWaitItem& item : items) net::CloseSocket(item.Handle);
  net::CloseSocket(listener);
}

#ifndef _WIN32  // a descriptor limit is POSIX
// The descriptors this process holds, the listing's own aside.
std::size_t OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 0;
  std::size_t n = 0;
  while (const dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
  ::closedir(dir);
  return n - 1;
}

// The search's room at soft limits above 64, where the reserve it leaves free is an eighth of
// the limit and at most 64: all that is free but that. (At 64 and below, the LAN suite's
// ulimit -n 64, soft and hard.) Each row needs no more than the limit, so the limit stays.
TEST(SocketRoom, LeavesAnEighthOfTheLimitAtMost64) {
  struct TCase {
    rlim_t Limit;
    std::size_t Reserve;
  };
  const TCase cases[] = {{128, 16}, {256, 32}, {512, 64}, {1024, 64}, {4096, 64}};
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  // The limit the other tests run with comes back however this one ends.
  struct TRestore {
    rlimit Was;
    ~TRestore() { ::setrlimit(RLIMIT_NOFILE, &Was); }
  } restore{was};
  if (was.rlim_max != RLIM_INFINITY && was.rlim_max < cases[std::size(cases) - 1].Limit)
    GTEST_SKIP() << "a hard limit of " << was.rlim_max;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Limit);
    rlimit limit = was;
    limit.rlim_cur = c.Limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const std::size_t open = OpenDescriptors();
    ASSERT_LT(open + 64 + 1, c.Limit) << "too many open for the case";
    EXPECT_EQ(net::SocketRoom(1), std::size_t(c.Limit) - open - c.Reserve) << open << " open";
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, c.Limit) << "a limit that was enough was raised";
  }
}
#endif

}  // namespace
