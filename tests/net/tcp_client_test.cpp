// TTcpClient on its own: host rules, exception messages, failed and bounded connects, writes with
// no connection. Loopback only; the test's main thread is the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "platform/net/connect_retry.h"
#include "platform/net/tcp_client.h"
#include "tests/support/loopback_server.h"
#include "tests/support/connection_names.h"
#include "tests/support/test_resolver.h"
#include "tools/escape/escaped.h"

void PrintTo(const TConnectFailure& Failure, std::ostream* Out) {
  PrintTo(Failure.Kind, Out);
  *Out << " " << Failure.Code;
}

namespace {

using namespace std::chrono_literals;
using escape::Quoted;

constexpr int kTimeLimitMs = 2000;

struct THostCase {
  const char* Host;
  bool WithoutLookup;
  std::uint32_t Address;
};

TEST(TcpClientHost, LocalhostAndDottedNeedNoLookup) {
  const THostCase cases[] = {
      {"LOCALHOST", true, 0x7F000001},
      {"localhost", true, 0x7F000001},
      {"LocalHost", true, 0x7F000001},
      {"192.168.1.12", true, 0xC0A8010C},  // parsed only; nothing is dialled
      {"127.0.0.42", true, 0x7F00002A},
      {"0.0.0.0", true, 0},  // stands as it is; HostRefused refuses it
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"10.0.0.0", true, 0x0A000000},
      {"010.1.1.1", false, 0},  // a leading zero: others read it as octal 8
      {"1.2.3.00", false, 0},
      {"1.2.3.01", false, 0},
      {"256.1.1.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"0001.1.1.1", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.-4", false, 0},
      {"localhost.", false, 0},
      {"", false, 0},
  };
  for (const THostCase& c : cases) {
    std::uint32_t address = 0xDEADBEEF;
    bool got = HostWithoutLookup(c.Host, address);
    EXPECT_EQ(got, c.WithoutLookup) << "host " << Quoted(c.Host);
    if (got && c.WithoutLookup) {
      EXPECT_EQ(address, c.Address) << "host " << Quoted(c.Host);
    }
  }
}

// What is refused before any lookup or connect: forms that would dial another host than the one
// written, and addresses no single host has.
TEST(TcpClientHost, RefusedForms) {
  const struct {
    const char* Host;
    bool Refused;
  } cases[] = {
      {"127.0.0.1", false},
      {"192.0.2.10", false},
      {"1.0.0.0", false},
      {"223.255.255.255", false},  // the last address below multicast
      {"240.0.0.1", false},
      {"255.255.255.254", false},
      {"localhost", false},
      {"player.test", false},
      {"1player.test", false},
      {"", true},
      {"127.0.0.010", true},  // ping reads 127.0.0.8
      {"010.1.1.1", true},
      {"127.0.0.00", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"224.0.0.0", true},
      {"224.0.0.1", true},
      {"239.255.255.255", true},
      {"127.1", true},
      {"0x7f.0.0.1", true},
      {"2130706433", true},
      {"999.1.1.1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HostRefused(c.Host), c.Refused) << "host " << Quoted(c.Host);
}

TEST(TcpClientErrors, MessagesAndBases) {
  struct TCase {
    std::string What, Expected;
    bool Silent;
  };
  const TCase cases[] = {
      {ENetAlreadyConnected().what(), "Already connected.", false},
      {ENetConnectTimeout().what(), "Connect timed out.", false},
      {ENetConnClosedGracefully().what(), "Connection Closed Gracefully.", true},
      {ENetNotConnected().what(), "Not Connected", false},
      {ENetReadTimeout().what(), "Read Timeout", false},
      {ENetClosedSocket().what(), "Disconnected.", false},
      {ENetSocketError(111, "Connection refused.").what(),
       "Socket Error # 111\r\nConnection refused.", false},
      {ENetConnectException(10061, "Connection refused.").what(),
       "Socket Error # 10061\r\nConnection refused.", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.What, c.Expected) << Quoted(c.What);
  ENetConnClosedGracefully closed;
  EXPECT_NE(dynamic_cast<ENetSilentException*>(&closed), nullptr);
  ENetSocketError socket(7, "x");
  EXPECT_EQ(socket.ErrorCode, 7);
  EXPECT_NE(dynamic_cast<ENetException*>(&socket), nullptr);
}

class TcpClientConnect : public testing::Test {
 protected:
  TTcpClient Client;
  int Connected = 0, Disconnected = 0;
  void SetUp() override {
    Client.OnConnected = [this](TComponent&) { ++Connected; };
    Client.OnDisconnected = [this](TComponent&) { ++Disconnected; };
  }
};

TEST_F(TcpClientConnect, RefusedBeforeTheLimit) {
  Client.Host = "127.0.0.1";
  Client.Port = loopback::UnusedPort();
  auto start = std::chrono::steady_clock::now();
  try {
    Client.OpenConnection(kTimeLimitMs);
    FAIL() << "connected to a port where nothing listens";
  } catch (const ENetConnectException& e) {
    EXPECT_NE(std::string(e.what()).find("Connection refused."), std::string::npos)
        << Quoted(e.what());
    EXPECT_EQ(std::string(e.what()).rfind("Socket Error # ", 0), 0u) << Quoted(e.what());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_FALSE(Client.IsConnected());
  EXPECT_TRUE(Client.Ended());
  EXPECT_EQ(Connected, 0);
  EXPECT_EQ(Disconnected, 0);
}

TEST_F(TcpClientConnect, RefusedWithoutALimitIsASocketError) {
  Client.Host = "127.0.0.1";
  Client.Port = loopback::UnusedPort();
  EXPECT_THROW(Client.OpenConnection(0), ENetSocketError);
  EXPECT_EQ(Disconnected, 0);
}

TEST_F(TcpClientConnect, TimesOutAtTheLimit) {
  // A listener whose accept queue is full: the kernel drops our SYN, nothing answers.
  loopback::TListener listener("127.0.0.1", 0);
  ASSERT_TRUE(listener.FillBacklog());
  Client.Host = "127.0.0.1";
  Client.Port = listener.Port();
  auto start = std::chrono::steady_clock::now();
  try {
    Client.OpenConnection(kTimeLimitMs);
    FAIL() << "connected into a full accept queue";
  } catch (const ENetConnectTimeout& e) {
    EXPECT_STREQ(e.what(), "Connect timed out.");
  }
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(took, 1800ms);
  EXPECT_LT(took, 4000ms);
  EXPECT_FALSE(Client.IsConnected());
  EXPECT_EQ(Disconnected, 0);
}

TEST_F(TcpClientConnect, HostThatCannotBeNamedFailsWithoutALookup) {
  // Neither an empty name nor one holding a NUL reaches the resolver.
  for (std::string host : {std::string(), std::string("a\0b", 3)}) {
    Client.Host = host;
    Client.Port = 23;
    try {
      Client.OpenConnection(kTimeLimitMs);
      FAIL() << "connected to " << Quoted(host);
    } catch (const ENetSocketError& e) {
      std::string what = e.what();
      EXPECT_EQ(what.substr(what.size() - 15), "Host not found.") << Quoted(what);
    }
    EXPECT_FALSE(Client.IsConnected());
  }
}

TEST_F(TcpClientConnect, PortOutOfRangeFails) {
  Client.Host = "127.0.0.1";
  for (int port : {0, -1, 65536}) {
    EXPECT_THROW(Client.OpenConnection(kTimeLimitMs), ENetSocketError) << "port " << port;
  }
  EXPECT_EQ(Connected, 0);
}

TEST_F(TcpClientConnect, WritesWithNoConnection) {
  Client.WriteBytes("");  // nothing to send: no check, no exception
  EXPECT_THROW(Client.WriteBytes("x"), ENetNotConnected);
  EXPECT_FALSE(Client.IsConnected());
}

TEST_F(TcpClientConnect, ConnectsAgainAfterAFailure) {
  Client.Host = "127.0.0.1";
  Client.Port = loopback::UnusedPort();
  EXPECT_THROW(Client.OpenConnection(kTimeLimitMs), ENetConnectException);
  loopback::TListener listener;
  Client.Port = listener.Port();
  Client.OpenConnection(kTimeLimitMs);
  EXPECT_TRUE(Client.IsConnected());
  EXPECT_FALSE(Client.Ended());
  EXPECT_EQ(Connected, 1);
  EXPECT_THROW(Client.OpenConnection(kTimeLimitMs), ENetAlreadyConnected);
  Client.CloseConnection();
  EXPECT_EQ(Disconnected, 1);
}

// A name goes through the owner's lookup; the lookup and the connect share the one limit, and a
// lookup that never answers ends at that limit with its own exception, not as an unknown name.
TEST_F(TcpClientConnect, NamesAreLookedUpWithinTheLimit) {
  constexpr int kLimitMs = 300;
  // Lookups that answer at once get a limit no loaded machine comes near: under Wine with every
  // processor busy their thread once started after 300 ms, and the unknown name was taken for a
  // lookup that never answered.
  constexpr int kAnsweredLimitMs = 10000;
  loopback::TListener listener;
  Client.Port = listener.Port();
  Client.Lookup = [](const std::string& Name, std::uint32_t& Address) {
    if (Name == "here.test") {
      Address = 0x7F000001;
      return 0;
    }
    return testresolver::LookupPlayer(Name, Address);
  };
  Client.Host = "here.test";
  Client.OpenConnection(kAnsweredLimitMs);
  EXPECT_TRUE(Client.IsConnected());
  Client.CloseConnection();

  Client.Host = "nobody.test";
  EXPECT_THROW(Client.OpenConnection(kAnsweredLimitMs), ENetHostNotFound);

  Client.Host = std::string(testresolver::kStuckName);
  const auto start = std::chrono::steady_clock::now();
  try {
    Client.OpenConnection(kLimitMs);
    FAIL() << "a lookup that never answers connected";
  } catch (const ENetLookupTimeout& e) {
    EXPECT_STREQ(e.what(), "Host lookup timed out.");
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(kLimitMs));
  EXPECT_LT(took, std::chrono::milliseconds(kLimitMs) + 3s);
  EXPECT_FALSE(Client.IsConnected());
  EXPECT_EQ(Disconnected, 1);  // the first connection's close only
}

// The refused forms never reach the lookup, and a name that stands for an address no single host
// has is refused as a name that stands for none.
TEST_F(TcpClientConnect, RefusedFormsAndAddressesAreNoHost) {
  int lookups = 0;
  std::uint32_t answer = 0;
  Client.Lookup = [&](const std::string&, std::uint32_t& Address) {
    ++lookups;
    Address = answer;
    return 0;
  };
  Client.Port = loopback::UnusedPort();
  // Not a test of the limit: without one the lookup runs on the caller, so no lookup thread that
  // Wine on a busy machine starts late (once past 30 s) stands in for the answer.
  for (const char* host : {"127.0.0.010", "0.0.0.0", "255.255.255.255", "224.0.0.1"}) {
    Client.Host = host;
    EXPECT_THROW(Client.OpenConnection(0), ENetHostNotFound) << Quoted(host);
  }
  EXPECT_EQ(lookups, 0);
  Client.Host = "blocked.test";
  for (std::uint32_t address : {0x00000000u, 0xFFFFFFFFu, 0xE00000FBu, 0xEFFFFFFFu}) {
    answer = address;
    EXPECT_THROW(Client.OpenConnection(0), ENetHostNotFound) << std::hex << address;
  }
  EXPECT_EQ(lookups, 4);
  answer = 0x7F000001;  // a single host's: dialled, and nobody listens there (refused)
  EXPECT_THROW(Client.OpenConnection(0), ENetSocketError);
  EXPECT_EQ(Connected, 0);
}

// The system's codes as numbers, written out apart from the code under test: Linux's errno and
// getaddrinfo's EAI_NONAME, or Winsock's.
#ifdef _WIN32
constexpr int kRefusedCode = 10061, kTimedOutCode = 10060, kNetUnreachableCode = 10051, kNetDownCode = 10050,
              kHostUnreachableCode = 10065, kHostDownCode = 10064, kAccessCode = 10013, kNoFilesCode = 10024,
              kNoBuffersCode = 10055, kInvalidCode = 10022, kResetCode = 10054, kHostNotFoundCode = 11001;
#else
constexpr int kRefusedCode = 111, kTimedOutCode = 110, kNetUnreachableCode = 101, kNetDownCode = 100,
              kHostUnreachableCode = 113, kHostDownCode = 112, kAccessCode = 13, kNoFilesCode = 24,
              kNoBuffersCode = 105, kInvalidCode = 22, kResetCode = 104, kHostNotFoundCode = -2;
#endif

// What each system code means for the one who connects.
TEST(TcpClientErrors, SystemCodesHaveTheirKinds) {
  using enum TConnectFailureKind;
  const struct {
    int Code;
    TConnectFailureKind Kind;
  } cases[] = {
      {kRefusedCode, Refused},
      {kTimedOutCode, TimedOut},
      {kNetUnreachableCode, NetworkUnreachable},
      {kNetDownCode, NetworkUnreachable},
      {kHostUnreachableCode, HostUnreachable},
      {kHostDownCode, HostUnreachable},
      {kAccessCode, AccessDenied},
      {kNoFilesCode, NoResources},
      {kNoBuffersCode, NoResources},
      {kInvalidCode, Other},
      {kResetCode, Other},  // a reset after the connect is the connection's end, not a cause
      {0, Other},
  };
  for (const auto& c : cases) EXPECT_EQ(NetErrorKind(c.Code), c.Kind) << "code " << c.Code;
}

// The exception a connect raised, by the name the client's design gives it.
std::string RaisedBy(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const ENetHostNotFound&) {
    return "ENetHostNotFound";
  } catch (const ENetConnectException&) {
    return "ENetConnectException";
  } catch (const ENetSocketError&) {
    return "ENetSocketError";
  } catch (const ENetConnectTimeout&) {
    return "ENetConnectTimeout";
  } catch (const ENetLookupTimeout&) {
    return "ENetLookupTimeout";
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "nothing";
}

// A failed connect records what it met, kind and code, beside the exception it raises as before;
// the window words its line by that record alone.
TEST_F(TcpClientConnect, AFailedConnectRecordsWhatItMet) {
  constexpr int kShortLimitMs = 300;
  constexpr int kLookupOwnCode = 4242;
  using enum TConnectFailureKind;
  loopback::TListener full("127.0.0.1", 0);
  ASSERT_TRUE(full.FillBacklog());  // nothing answers there: the SYN is dropped
  const int refusedPort = loopback::UnusedPort();
  Client.Lookup = [](const std::string& Name, std::uint32_t& Address) {
    if (Name == "failing.test") return kLookupOwnCode;
    if (Name == "throwing.test") throw std::runtime_error("the lookup call broke");
    return testresolver::LookupPlayer(Name, Address);
  };
  const struct {
    const char* Why;
    std::string Host;
    int Port, Limit;
    TConnectFailure Met;
    std::string_view Raised;
  } cases[] = {
      {"nothing listens", "127.0.0.1", refusedPort, kTimeLimitMs, {Refused, kRefusedCode}, "ENetConnectException"},
      {"nothing listens, no limit", "127.0.0.1", refusedPort, 0, {Refused, kRefusedCode}, "ENetSocketError"},
      {"nothing answers", "127.0.0.1", full.Port(), kShortLimitMs, {TimedOut, 0}, "ENetConnectTimeout"},
      {"a number in another form", "127.1", 23, kTimeLimitMs, {HostNotFound, kHostNotFoundCode}, "ENetHostNotFound"},
      {"no single host's address", "224.0.0.1", 23, kTimeLimitMs, {HostNotFound, kHostNotFoundCode},
       "ENetHostNotFound"},
      {"an unknown name", "nobody.test", 23, kTimeLimitMs, {HostNotFound, kHostNotFoundCode}, "ENetHostNotFound"},
      {"the lookup's own error", "failing.test", 23, kTimeLimitMs, {HostNotFound, kLookupOwnCode}, "ENetHostNotFound"},
      {"a lookup that never answers", std::string(testresolver::kStuckName), 23, kShortLimitMs, {LookupTimeout, 0},
       "ENetLookupTimeout"},
      {"a lookup call that throws", "throwing.test", 23, kTimeLimitMs, {HostNotFound, kHostNotFoundCode},
       "ENetHostNotFound"},
      {"a lookup call that throws, no limit", "throwing.test", 23, 0, {Other, 0}, "other: the lookup call broke"},
      {"a port out of range", "127.0.0.1", 0, kTimeLimitMs, {Other, kInvalidCode}, "ENetSocketError"},
  };
  loopback::TListener listener;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    Client.Host = c.Host;
    Client.Port = c.Port;
    EXPECT_EQ(RaisedBy([&] { Client.OpenConnection(c.Limit); }), c.Raised);
    EXPECT_EQ(Client.ConnectFailure(), c.Met);
    EXPECT_EQ(Client.End(), TConnectionEnd::ConnectFailed);
    // A connect that succeeds clears the record.
    Client.Host = "127.0.0.1";
    Client.Port = listener.Port();
    Client.OpenConnection(kTimeLimitMs);
    EXPECT_TRUE(listener.Accept(loopback::Ms(kTimeLimitMs)));  // the queue keeps room for the next
    EXPECT_EQ(Client.ConnectFailure(), TConnectFailure());
    Client.CloseConnection();
  }
  EXPECT_EQ(Connected, static_cast<int>(std::size(cases)));
}

// A connect made and closed as a reader thread's is: PrepareConnect and ConnectPrepared on a
// thread of their own, EndConnection from the test's.
class TThreadConnectClient : public TTcpClient {
 public:
  using TTcpConnection::ConnectAttempts;
  using TTcpConnection::ConnectPrepared;
  using TTcpConnection::EndConnection;
  using TTcpConnection::PrepareConnect;
};

// Waits until Client's connect has begun Attempts attempts, or Limit has passed; whether it had.
bool AttemptsBegun(const TThreadConnectClient& Client, int Attempts, std::chrono::milliseconds Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (Client.ConnectAttempts() < Attempts) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A close from another thread ends a connect that nothing answers at once, limited or not, also
// once it has made its fresh attempts; no attempt is left to complete later.
TEST(TcpClientClose, EndsAConnectAndItsFreshAttempts) {
  loopback::TListener full("127.0.0.1", 0);
  ASSERT_TRUE(full.FillBacklog());  // every SYN is dropped: only the close can end the connect
  for (const int limit : {0, 120000}) {
    SCOPED_TRACE(limit);
    TThreadConnectClient client;
    client.Host = "127.0.0.1";
    client.Port = full.Port();
    client.PrepareConnect();
    std::string raised;
    std::thread connecting([&] { raised = RaisedBy([&] { client.ConnectPrepared(client.Host, client.Port, limit); }); });
    // The first attempt and its fresh ones at 300 and 600 ms, all unanswered, before the close;
    // the bound only keeps a broken connect from holding the test (a loaded machine is slow).
    const bool allBegun = AttemptsBegun(client, 3, std::chrono::milliseconds(net::kConnectRetryMs.back()) + 10s);
    client.EndConnection(TConnectionEnd::ClosedByUs);
    connecting.join();  // a close that did not wake the connect hangs here
    EXPECT_TRUE(allBegun) << "the connect had begun " << client.ConnectAttempts() << " of its 3 attempts by the close";
    EXPECT_EQ(client.ConnectAttempts(), 3) << "an attempt begun after both fresh ones";
    EXPECT_NE(raised, "nothing");
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.End(), TConnectionEnd::ClosedByUs);
  }
}

// In the namespace connect-loss.sh makes, whose nftables rules lose the first packets of the
// handshake to these loopback ports; elsewhere the cases are skipped.
class TcpClientLoss : public TcpClientConnect {
 protected:
  void SetUp() override {
    TcpClientConnect::SetUp();
    if (!std::getenv("NDAS_CONNECT_LOSS")) GTEST_SKIP() << "needs the namespace of tests/net/connect-loss.sh";
    Client.Host = "127.0.0.1";
  }
};

// The system would resend the SYN only at 1 s and 3 s: with the first two SYNs or SYN-ACKs lost,
// only a fresh attempt connects within 2 s. The connection is the one that completed, and the
// attempts it won over never reach the server as connections.
TEST_F(TcpClientLoss, ConnectsWhenTheFirstTwoHandshakesAreLost) {
  for (const int port : {2301, 2302}) {
    SCOPED_TRACE(port == 2301 ? "two SYNs lost" : "two SYN-ACKs lost");
    loopback::TListener listener("127.0.0.1", 8, port);
    Client.Port = port;
    EXPECT_EQ(RaisedBy([&] { Client.OpenConnection(kTimeLimitMs); }), "nothing");
    ASSERT_TRUE(Client.IsConnected());
    const auto peer = listener.Accept(loopback::Ms(kTimeLimitMs));
    ASSERT_NE(peer, nullptr);
    Client.WriteBytes("via the winner");
    EXPECT_EQ(peer->Receive(14, loopback::Ms(kTimeLimitMs)), "via the winner");
    // The server resends its SYN-ACKs to the closed attempts after 1 s; they answer with resets.
    EXPECT_EQ(listener.Accept(1500ms), nullptr) << "an attempt that lost became a connection too";
    Client.CloseConnection();
  }
}

// A refusal of one attempt leaves the others under way: the first SYN is lost, the second
// attempt is refused, the third attempt's SYN is lost, and the first attempt's own resend
// connects. Where every other SYN is lost, the connect times out at its limit, not as refused.
TEST_F(TcpClientLoss, ARefusedAttemptLeavesTheOthers) {
  loopback::TListener listener("127.0.0.1", 8, 2303);
  Client.Port = 2303;
  EXPECT_EQ(RaisedBy([&] { Client.OpenConnection(kTimeLimitMs); }), "nothing");
  EXPECT_TRUE(Client.IsConnected());
  EXPECT_NE(listener.Accept(loopback::Ms(kTimeLimitMs)), nullptr);
  Client.CloseConnection();

  loopback::TListener silent("127.0.0.1", 8, 2304);
  Client.Port = 2304;
  EXPECT_EQ(RaisedBy([&] { Client.OpenConnection(kTimeLimitMs); }), "ENetConnectTimeout");
  EXPECT_EQ(Client.ConnectFailure(), (TConnectFailure{TConnectFailureKind::TimedOut, 0}));
  EXPECT_EQ(Connected, 1);
}

// A player slow to say its first byte, or one that never learnt of a connection: a loopback
// server that accepts every connection, writes its mark ("A" on the first, "B" on the second,
// ...) Delay after the accept on each one whose number is not in Forgotten, and keeps what the
// client sends on each, and how many were open at once.
class TSlowServer {
 public:
  TSlowServer(std::chrono::milliseconds Delay, std::vector<int> Forgotten, std::vector<int> ClosedAtOnce = {})
      : Delay_(Delay), Forgotten_(std::move(Forgotten)), ClosedAtOnce_(std::move(ClosedAtOnce)) {
    Thread_ = std::thread([this] { Serve(); });
  }
  ~TSlowServer() {
    {
      std::lock_guard lock(Mutex_);
      Stopping_ = true;
    }
    Thread_.join();
  }
  int Port() const { return Listener_.Port(); }
  int Accepted() {
    std::lock_guard lock(Mutex_);
    return static_cast<int>(Conns_.size());
  }
  int MostOpenAtOnce() {
    std::lock_guard lock(Mutex_);
    return MostOpen_;
  }
  // What the client sent on connection N; whether every connection has been closed by it.
  std::string Received(int N) {
    std::lock_guard lock(Mutex_);
    return N < static_cast<int>(Conns_.size()) ? Conns_[N].Got : std::string("(never accepted)");
  }
  bool AllClosed() {
    std::lock_guard lock(Mutex_);
    for (const TConn& c : Conns_)
      if (!c.Closed) return false;
    return true;
  }

 private:
  struct TConn {
    std::unique_ptr<loopback::TPeer> Peer;
    TClock::time_point At;
    bool Written = false, Closed = false;
    std::string Got;
  };
  static bool Holds(const std::vector<int>& List, int N) {
    for (int i : List)
      if (i == N) return true;
    return false;
  }
  void Serve() {
    for (;;) {
      {
        std::lock_guard lock(Mutex_);
        if (Stopping_) return;
      }
      // New connections first, then the closes: a client that closes one and dials the next sent
      // the close first, so it is seen here in the same round.
      std::unique_ptr<loopback::TPeer> peer = Listener_.Accept(5ms);
      std::lock_guard lock(Mutex_);
      if (peer) {
        const int n = static_cast<int>(Conns_.size());
        Conns_.push_back({std::move(peer), TClock::now()});
        if (Holds(ClosedAtOnce_, n)) {
          Conns_.back().Peer->Close();
          Conns_.back().Closed = true;
        }
      }
      int open = 0;
      for (std::size_t n = 0; n < Conns_.size(); ++n) {
        TConn& c = Conns_[n];
        if (c.Closed) continue;
        bool closed = false;
        c.Got += c.Peer->ReceiveUntilClosed(1ms, closed);
        if (closed) {
          c.Closed = true;
          continue;
        }
        ++open;
        if (!c.Written && !Holds(Forgotten_, static_cast<int>(n)) && TClock::now() >= c.At + Delay_) {
          c.Written = true;
          c.Peer->Send(std::string(1, static_cast<char>('A' + n)));
        }
      }
      MostOpen_ = std::max(MostOpen_, open);
    }
  }
  loopback::TListener Listener_{"127.0.0.1", 16};
  const std::chrono::milliseconds Delay_;
  const std::vector<int> Forgotten_, ClosedAtOnce_;
  std::mutex Mutex_;
  std::vector<TConn> Conns_;
  int MostOpen_ = 0;
  bool Stopping_ = false;
  std::thread Thread_;
};

constexpr int kFirstWordMs = 300;
constexpr int kSilenceMs = 3000;

// A client as the session sets it up: the silence limit, a first-word limit, connected.
void ConnectSlow(TThreadConnectClient& Client, int Port) {
  Client.Host = "127.0.0.1";
  Client.Port = Port;
  Client.ReadTimeout = kSilenceMs;
  Client.FirstWordLimit = kFirstWordMs;
  Client.OpenConnection(kTimeLimitMs);
}

// Reads until the first byte, the silence limit or the close; "" and the exception's name when
// none came.
std::string FirstRead(TTcpConnection& Client, std::string& Raised) {
  Raised = "nothing";
  try {
    for (;;) {
      std::string got = Client.ReadAvailable();
      if (!got.empty() || Client.Ended()) return got;
    }
  } catch (const ENetReadTimeout&) {
    Raised = "ENetReadTimeout";
  } catch (const ENetClosedSocket&) {
    Raised = "ENetClosedSocket";
  } catch (const std::exception& e) {
    Raised = std::string("other: ") + e.what();
  }
  return "";
}

// The first byte after the first-word limit, on every connection: it is heard on the first one,
// which the fresh ones beside it never replaced, and the client's bytes go there alone. A player
// that never learnt of the first connection (or of the first two) is heard on the fresh one. A
// fresh connection the player closes at once ends nothing. Never more than two open at once.
TEST(TcpClientFirstWord, TheFirstConnectionToSpeakIsKept) {
  const struct {
    const char* name;
    int delayMs;
    std::vector<int> forgotten;
    std::vector<int> closedAtOnce;
    std::string first;   // the mark of the connection heard
    int heardFrom;       // its number
  } cases[] = {
      {"before the limit", kFirstWordMs / 2, {}, {}, "A", 0},
      {"just past the limit (1.1x)", kFirstWordMs * 11 / 10, {}, {}, "A", 0},
      {"1.5x the limit", kFirstWordMs * 3 / 2, {}, {}, "A", 0},
      {"3x the limit", kFirstWordMs * 3, {}, {}, "A", 0},
      {"8x the limit, near the silence limit", kFirstWordMs * 8, {}, {}, "A", 0},
      {"the first connection forgotten", 0, {0}, {}, "B", 1},
      {"the first two forgotten", 0, {0, 1}, {}, "C", 2},
      {"a fresh one closed by the player at once", kFirstWordMs * 2, {}, {1}, "A", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSlowServer server(std::chrono::milliseconds(c.delayMs), c.forgotten, c.closedAtOnce);
    TThreadConnectClient client;
    ConnectSlow(client, server.Port());
    const auto start = TClock::now();
    std::string raised;
    EXPECT_EQ(FirstRead(client, raised), c.first);
    EXPECT_EQ(raised, "nothing");
    const auto took = TClock::now() - start;
    // The forgotten ones: one limit each, and the fresh one's answer at once.
    const int expectedMs = c.forgotten.empty() ? c.delayMs : kFirstWordMs * static_cast<int>(c.forgotten.size());
    EXPECT_GE(took, std::chrono::milliseconds(expectedMs) - 20ms);
    EXPECT_LT(took, std::chrono::milliseconds(expectedMs) + 1500ms);
    client.WriteBytes("ok");
    const auto deadline = TClock::now() + 2s;
    while (server.Received(c.heardFrom) != "ok" && TClock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.Received(c.heardFrom), "ok");
    client.CloseConnection();
    while (!server.AllClosed() && TClock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(server.AllClosed());
    // The others were closed with nothing ever sent on them.
    for (int n = 0; n < server.Accepted(); ++n) {
      if (n != c.heardFrom) {
        EXPECT_EQ(server.Received(n), "") << "connection " << n;
      }
    }
    EXPECT_LE(server.MostOpenAtOnce(), 2);
  }
}

// A player silent on every connection: the silence limit ends the connection as before, with no
// more connections than one per first-word limit within it, two open at once at most, nothing
// sent on any, and every one closed.
TEST(TcpClientFirstWord, ASilentPlayerEndsBySilence) {
  TSlowServer server(0ms, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
  TThreadConnectClient client;
  ConnectSlow(client, server.Port());
  const auto start = TClock::now();
  std::string raised;
  EXPECT_EQ(FirstRead(client, raised), "");
  const auto took = TClock::now() - start;
  EXPECT_EQ(raised, "ENetReadTimeout");
  EXPECT_EQ(client.End(), TConnectionEnd::Silence);
  EXPECT_GE(took, std::chrono::milliseconds(kSilenceMs));
  EXPECT_LT(took, std::chrono::milliseconds(kSilenceMs) + 1500ms);
  client.CloseConnection();
  const auto deadline = TClock::now() + 2s;
  while (!server.AllClosed() && TClock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(server.AllClosed());
  EXPECT_GE(server.Accepted(), 2);
  EXPECT_LE(server.Accepted(), kSilenceMs / kFirstWordMs);  // the first, and one per limit after it
  EXPECT_LE(server.MostOpenAtOnce(), 2);
  for (int n = 0; n < server.Accepted(); ++n) EXPECT_EQ(server.Received(n), "") << "connection " << n;
}

// The close from another thread at each step of the wait for the first word: alone on the first
// connection, with a fresh one beside it, and after several: the read ends at once, as closed by
// us, both sockets are closed and nothing more is dialled.
TEST(TcpClientFirstWord, TheCloseEndsTheWaitAtEachStep) {
  for (const int closeAtMs : {kFirstWordMs / 2, kFirstWordMs * 3 / 2, kFirstWordMs * 7 / 2}) {
    SCOPED_TRACE(closeAtMs);
    TSlowServer server(0ms, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    TThreadConnectClient client;
    ConnectSlow(client, server.Port());
    std::thread closer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(closeAtMs));
      client.EndConnection(TConnectionEnd::ClosedByUs);
    });
    const auto start = TClock::now();
    std::string raised;
    EXPECT_EQ(FirstRead(client, raised), "");
    const auto took = TClock::now() - start;
    closer.join();
    EXPECT_EQ(raised, "ENetClosedSocket");
    EXPECT_EQ(client.End(), TConnectionEnd::ClosedByUs);
    EXPECT_LT(took, std::chrono::milliseconds(closeAtMs) + 500ms);
    const int accepted = closeAtMs / kFirstWordMs + 1;
    const auto deadline = TClock::now() + 2s;
    while ((!server.AllClosed() || server.Accepted() < accepted) && TClock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(server.AllClosed());
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kFirstWordMs));
    EXPECT_EQ(server.Accepted(), accepted);
    client.CloseConnection();
  }
}

// A peer that writes to a client which has closed gets a failed send, over and over, and the
// suite goes on: no SIGPIPE ends it (the first send may still be taken; the client's reset
// answers it).
TEST(LoopbackPeer, SendAfterTheClientClosedFailsAndTheSuiteGoesOn) {
  loopback::TListener listener;
  TTcpClient client;
  client.Host = "127.0.0.1";
  client.Port = listener.Port();
  client.OpenConnection(kTimeLimitMs);
  const auto peer = listener.Accept(loopback::Ms(kTimeLimitMs));
  ASSERT_NE(peer, nullptr);
  client.CloseConnection();
  int sends = 0;
  while (sends < 1000 && peer->Send(std::string(1024, 'x'))) ++sends;
  EXPECT_LT(sends, 1000) << "every send to the closed client was taken";
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(peer->Send("x"));
}

}  // namespace
