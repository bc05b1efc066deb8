// TTelnet against loopback peers: deliveries on the main thread, chunking, exact line bytes, the
// close paths and their events, the reader's own end, reconnects and the parser's fresh start.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/thread/main_thread.h"
#include "telnet/telnet.h"
#include "tests/support/loopback_server.h"
#include "tests/support/connection_names.h"
#include "tests/support/pump.h"
#include "tests/support/queued_calls.h"
#include "tools/escape/escaped.h"

namespace {

using namespace std::chrono_literals;
using escape::Quoted;
using testpump::NothingHappensFor;
using testpump::PumpUntil;

constexpr int kTimeLimitMs = 2000;
constexpr auto kPeerLimit = 3000ms;

bool RunsUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

std::string Listed(const std::vector<std::string>& Items) {
  std::string out;
  for (const std::string& i : Items) out += (out.empty() ? "" : ", ") + i;
  return "[" + out + "]";
}

class TelnetTest : public testing::Test {
 protected:
  loopback::TListener Listener;
  std::unique_ptr<TTelnet> Telnet = std::make_unique<TTelnet>();
  std::vector<std::string> Events;  // main thread: every event, data escaped
  std::vector<std::string> Chunks;  // main thread: the raw text of every delivery
  int WrongThreadOrSender = 0;      // main thread

  void SetUp() override {
    Telnet->Host = "127.0.0.1";
    Telnet->Port = Listener.Port();
    Telnet->OnConnected = Note("connected");
    Telnet->OnConnect = Note("connect");
    Telnet->OnDisconnected = Note("disconnected");
    Telnet->OnDisconnect = Note("disconnect");
    Telnet->OnDataAvailable = [this](TComponent& Sender, const std::string& Buffer) {
      Check(Sender);
      Chunks.push_back(Buffer);
      Events.push_back("data:" + Quoted(Buffer));
    };
  }

  void TearDown() override { EXPECT_EQ(WrongThreadOrSender, 0) << "an event ran off the main thread"; }

  void Check(TComponent& Sender) {
    if (!mainthread::IsMainThread() || &Sender != Telnet.get()) ++WrongThreadOrSender;
  }

  TNotifyEvent Note(std::string Name) {
    return [this, Name](TComponent& Sender) {
      Check(Sender);
      Events.push_back(Name);
    };
  }

  int Count(const std::string& Name) const {
    int n = 0;
    for (const std::string& e : Events) n += e == Name;
    return n;
  }

  // Connects and accepts the connection on the peer's side.
  std::unique_ptr<loopback::TPeer> Open() {
    Telnet->OpenConnection(kTimeLimitMs);
    return Listener.Accept(kPeerLimit);
  }

  bool PumpUntilEvents(std::size_t N) {
    return PumpUntil([&] { return Events.size() >= N; });
  }
};

TEST_F(TelnetTest, LocalhostInSmallLettersConnectsAndDeliversOnMain) {
  Telnet->Host = "localhost";
  auto peer = Open();
  ASSERT_TRUE(peer);
  EXPECT_TRUE(Telnet->IsConnected());
  ASSERT_TRUE(peer->Send("hello"));
  ASSERT_TRUE(PumpUntilEvents(3)) << Listed(Events);
  EXPECT_EQ(Listed(Events), Listed({"connected", "connect", "data:\"hello\""}));
}

TEST_F(TelnetTest, CommandsOnlyReadIsAnsweredAndDeliveredEmpty) {
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("\xFF\xFD\x18"));  // IAC DO TERMINAL-TYPE
  EXPECT_EQ(Quoted(peer->Receive(3, kPeerLimit)), Quoted("\xFF\xFB\x18"));
  ASSERT_TRUE(PumpUntilEvents(3)) << Listed(Events);
  EXPECT_EQ(Events[2], "data:\"\"");
}

TEST_F(TelnetTest, RepliesLeaveBeforeTheLineAHandlerSends) {
  Telnet->OnDataAvailable = [this](TComponent& Sender, const std::string& Buffer) {
    Check(Sender);
    if (Buffer.find("login:") != std::string::npos) Telnet->SendLine("root");
  };
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("\xFF\xFD\x01login: "));  // IAC DO ECHO, then the prompt
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    got += peer->Receive(9 - got.size(), 10ms);
    return got.size() >= 9;
  })) << Quoted(got);
  EXPECT_EQ(Quoted(got), Quoted("\xFF\xFB\x01root\r\n"));
}

TEST_F(TelnetTest, LargeBurstArrivesInSeveralChunks) {
  constexpr std::size_t kBurst = 100000;  // three 32768-byte receives and then some
  std::string burst(kBurst, '\0');
  for (std::size_t i = 0; i < kBurst; ++i) burst[i] = static_cast<char>('a' + i % 26);
  auto peer = Open();
  ASSERT_TRUE(peer);
  // The peer's send may block until the reader drains; the main thread must keep pumping.
  std::thread sender([&] { peer->Send(burst); });
  std::size_t total = 0;
  bool got = PumpUntil([&] {
    total = 0;
    for (const std::string& c : Chunks) total += c.size();
    return total >= kBurst;
  });
  sender.join();
  ASSERT_TRUE(got) << total << " bytes arrived";
  ASSERT_GE(Chunks.size(), 2u);
  EXPECT_LE(Chunks[0].size(), static_cast<std::size_t>(kRecvBufferSize));
  std::string all;
  for (const std::string& c : Chunks) {
    EXPECT_LE(c.size(), static_cast<std::size_t>(kRecvBufferSize));
    all += c;
  }
  EXPECT_TRUE(all == burst) << "the chunks do not join up to the bytes sent";
}

TEST_F(TelnetTest, SendLineAndWriteBytesSendExactlyTheirBytes) {
  struct TCase {
    std::string Text, Wire;
  };
  const TCase lines[] = {
      {"", "\r\n"},                     // the empty line is CR LF alone
      {"root", "root\r\n"},
      {"a\xFF" "b", "a\xFF\xFF" "b\r\n"},  // 255 doubled (RFC 854): a letter, not IAC
      {"\xFF\xFF", "\xFF\xFF\xFF\xFF\r\n"},
      {"x\r", "x\r\r\n"},               // nothing is changed or added (no CR NUL)
  };
  auto peer = Open();
  ASSERT_TRUE(peer);
  std::string expected;
  for (const TCase& l : lines) {
    Telnet->SendLine(l.Text);
    Telnet->WriteBytes("");  // sends nothing
    expected += l.Wire;
  }
  Telnet->WriteBytes(std::string("\0\xFF", 2));  // commands go as they stand
  expected += std::string("\0\xFF", 2);
  Telnet->CloseConnection();
  bool closed = false;
  EXPECT_EQ(Quoted(peer->ReceiveUntilClosed(kPeerLimit, closed)), Quoted(expected));
  EXPECT_TRUE(closed);
}

// The TCP client's own line send, which doubles no 0xFF, is out of reach of TTelnet's callers
// (and of a plain client's): the one they reach is the escaping one above.
template <class TConnection>
concept SendsUnescapedLines = requires(TConnection& C) { C.TTcpConnection::SendLine(std::string_view()); };
static_assert(!SendsUnescapedLines<TTelnet>);
static_assert(!SendsUnescapedLines<TTcpClient>);
static_assert(requires(TTelnet& T) { T.SendLine(std::string_view()); });

TEST_F(TelnetTest, CloseNeverConnectedRaisesBothEventsEveryCall) {
  Telnet->WriteBytes("");  // nothing, even with no connection
  Telnet->CloseConnection();
  Telnet->CloseConnection();
  EXPECT_EQ(Listed(Events), Listed({"disconnected", "disconnect", "disconnected", "disconnect"}));
  EXPECT_FALSE(Telnet->IsConnected());
}

TEST_F(TelnetTest, CloseWhileTheReaderWaitsWakesItAtOnce) {
  auto peer = Open();
  ASSERT_TRUE(peer);
  // A delivery shows the reader in its loop; with nothing more to read it goes back to wait in
  // its receive, where the close must reach it (or is about to, which the close ends as well).
  ASSERT_TRUE(peer->Send("x"));
  ASSERT_TRUE(PumpUntil([&] { return Chunks.size() == 1; })) << Listed(Events);
  ASSERT_EQ(TTelnetReadThread::Alive(), 1);
  auto start = std::chrono::steady_clock::now();
  Telnet->CloseConnection();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(TTelnetReadThread::Alive(), 0) << "CloseConnection returns after the reader has ended";
  EXPECT_TRUE(NothingHappensFor([&] { return Events.size() > 5; })) << "the reader told an end too: " << Listed(Events);
  EXPECT_EQ(Listed(Events), Listed({"connected", "connect", "data:\"x\"", "disconnected", "disconnect"}));
  bool closed = false;
  EXPECT_EQ(peer->ReceiveUntilClosed(kPeerLimit, closed), "");
  EXPECT_TRUE(closed);
}

TEST_F(TelnetTest, ServersOrderlyCloseOrderOfEvents) {
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("bye"));
  ASSERT_TRUE(PumpUntilEvents(3));  // "bye" alone, before the close
  peer->Close();
  ASSERT_TRUE(PumpUntilEvents(5)) << Listed(Events);
  EXPECT_TRUE(NothingHappensFor([&] { return Events.size() > 5; })) << Listed(Events);
  EXPECT_EQ(Listed(Events),
            Listed({"connected", "connect", "data:\"bye\"", "disconnected", "data:\"\""}));
  EXPECT_FALSE(Telnet->IsConnected());
  EXPECT_TRUE(Telnet->Ended());
  try {
    Telnet->SendLine("exit");
    FAIL() << "SendLine after the server's close";
  } catch (const ENetConnClosedGracefully& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
  Telnet->CloseConnection();
  EXPECT_EQ(Count("disconnected"), 2) << "CloseConnection raises it again";
  EXPECT_EQ(Count("disconnect"), 1);
}

TEST_F(TelnetTest, ResetEndsTheReaderWithOneNotice) {
  auto peer = Open();
  ASSERT_TRUE(peer);
  Telnet->SendLine("unread");
  ASSERT_TRUE(peer->Pending(kPeerLimit));
  peer->Reset();
  // Wine's recv() reports a reset as the end of data: the orderly close's order.
  const bool asAnEnd = RunsUnderWine();
  const std::vector<std::string> expected =
      asAnEnd ? std::vector<std::string>{"connected", "connect", "disconnected", "data:\"\""}
              : std::vector<std::string>{"connected", "connect", "disconnected"};
  ASSERT_TRUE(PumpUntil([&] { return Events.size() >= expected.size(); })) << Listed(Events);
  EXPECT_TRUE(NothingHappensFor([&] { return Events.size() > expected.size(); })) << Listed(Events);
  EXPECT_EQ(Listed(Events), Listed(expected));
  EXPECT_EQ(Telnet->End(), asAnEnd ? TConnectionEnd::ClosedByPeer : TConnectionEnd::Reset);
  EXPECT_FALSE(Telnet->IsConnected());
  // Not refused with "Already connected.": the reset closed the socket.
  auto again = Open();
  ASSERT_TRUE(again);
  EXPECT_EQ(TTelnetReadThread::Alive(), 1);
  Telnet->CloseConnection();
  EXPECT_EQ(Count("disconnected"), 2);
}

TEST_F(TelnetTest, ThrowingHandlerEndsTheReaderWithOneNotice) {
  Telnet->OnDataAvailable = [this](TComponent& Sender, const std::string&) {
    Check(Sender);
    Events.push_back("data");
    throw std::runtime_error("handler failed");
  };
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("x"));
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; })) << Listed(Events);
  EXPECT_TRUE(NothingHappensFor([&] { return Events.size() > 4; })) << Listed(Events);
  EXPECT_EQ(Listed(Events), Listed({"connected", "connect", "data", "disconnected"}));
  bool closed = false;
  peer->ReceiveUntilClosed(kPeerLimit, closed);
  EXPECT_TRUE(closed) << "the socket must be closed when the reader ends on its own";
  EXPECT_NO_THROW(Open());
}

TEST_F(TelnetTest, MissingOnDataAvailableEndsTheReaderAfterItsReplies) {
  Telnet->OnDataAvailable = nullptr;
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("\xFF\xFD\x18x"));
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; })) << Listed(Events);
  bool closed = false;
  EXPECT_EQ(Quoted(peer->ReceiveUntilClosed(kPeerLimit, closed)), Quoted("\xFF\xFB\x18"));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(NothingHappensFor([&] { return Count("disconnected") > 1; })) << Listed(Events);
  EXPECT_FALSE(Telnet->IsConnected());
}

TEST_F(TelnetTest, ReconnectAfterTheServersCloseLeavesOneReader) {
  auto first = Open();
  ASSERT_TRUE(first);
  first->Close();
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1 && Chunks.size() == 1; }));
  EXPECT_EQ(TTelnetReadThread::Alive(), 1) << "an ended reader is held until released";
  auto second = Open();
  ASSERT_TRUE(second);
  EXPECT_EQ(TTelnetReadThread::Alive(), 1);
  ASSERT_TRUE(second->Send("again"));
  ASSERT_TRUE(PumpUntil([&] { return Chunks.size() == 2; }));
  EXPECT_TRUE(NothingHappensFor([&] { return Chunks.size() > 2; })) << "the ended reader read again: " << Listed(Events);
  EXPECT_EQ(Chunks.back(), "again");
  Telnet->CloseConnection();
  EXPECT_EQ(TTelnetReadThread::Alive(), 0);
}

TEST_F(TelnetTest, ParserStateLeftMidCommandDoesNotReachTheNextConnection) {
  auto first = Open();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->Send("\xFF"));  // IAC, and then the end
  first->Close();
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1 && Chunks.size() == 2; }));
  EXPECT_EQ(Telnet->ParseState, TTelnetParseState::tpsCommand);
  auto second = Open();
  ASSERT_TRUE(second);
  EXPECT_EQ(Telnet->ParseState, TTelnetParseState::tpsData);
  ASSERT_TRUE(second->Send("AB"));  // read after a left-over IAC, the A would vanish
  ASSERT_TRUE(PumpUntil([&] { return Chunks.size() == 3; }));
  EXPECT_EQ(Quoted(Chunks[2]), Quoted("AB"));
}

TEST_F(TelnetTest, OpenOnAnOpenConnectionIsRefusedAndChangesNothing) {
  auto peer = Open();
  ASSERT_TRUE(peer);
  try {
    Telnet->OpenConnection(kTimeLimitMs);
    FAIL() << "a second open succeeded";
  } catch (const ENetAlreadyConnected& e) {
    EXPECT_STREQ(e.what(), "Already connected.");
  }
  ASSERT_TRUE(peer->Send("still"));
  ASSERT_TRUE(PumpUntil([&] { return !Chunks.empty(); }));
  EXPECT_EQ(Chunks[0], "still");
  EXPECT_EQ(TTelnetReadThread::Alive(), 1);
}

// A reader that cannot start, or an OnConnect that fails, must not leave an open socket that
// nobody watches: the peer sees the close, nothing is raised, and the next connect works.
class TTelnetWithoutThreads : public TTelnet {
 protected:
  void StartReader() override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

TEST_F(TelnetTest, AFailedStartClosesTheConnectionAndAllowsTheNext) {
  struct TCase {
    const char* Name;
    std::function<void()> Break;
    std::function<void()> Expect;  // what OpenConnection raises
  };
  const TCase cases[] = {
      {"OnConnect raises ENetSocketError",
       [&] { Telnet->OnConnect = [](TComponent&) { throw ENetSocketError(10054, "Connection reset by peer."); }; },
       [&] { EXPECT_THROW(Telnet->OpenConnection(kTimeLimitMs), ETelnetClientConnectError); }},
      {"the reader thread cannot start",
       [&] {
         Telnet = std::make_unique<TTelnetWithoutThreads>();
         SetUp();
       },
       [&] { EXPECT_THROW(Telnet->OpenConnection(kTimeLimitMs), std::system_error); }},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    row.Break();
    Events.clear();
    row.Expect();
    auto peer = Listener.Accept(kPeerLimit);
    ASSERT_TRUE(peer);
    bool closed = false;
    peer->ReceiveUntilClosed(kPeerLimit, closed);
    EXPECT_TRUE(closed) << "the connection was left open";
    EXPECT_FALSE(Telnet->IsConnected());
    EXPECT_EQ(TTelnetReadThread::Alive(), 0);
    EXPECT_TRUE(NothingHappensFor([&] { return Count("disconnected") + Count("disconnect") > 0; }))
        << "a failed connect raises no end";
    // Not "already connected": the next attempt dials again.
    Events.clear();
    EXPECT_ANY_THROW(Telnet->OpenConnection(kTimeLimitMs));
    EXPECT_TRUE(Listener.Accept(kPeerLimit));
  }
}

// ReadTimeout ends a connection whose server sends nothing: one OnDisconnected, and the client
// tells that silence ended it. A server that talks in time is not cut off.
TEST_F(TelnetTest, ASilentServerEndsTheConnectionAfterReadTimeout) {
  Telnet->ReadTimeout = 200;
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("hello"));
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; }));
  EXPECT_EQ(Telnet->End(), TConnectionEnd::Silence);
  EXPECT_EQ(Chunks, std::vector<std::string>{"hello"});
  bool closed = false;
  peer->ReceiveUntilClosed(kPeerLimit, closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(NothingHappensFor([&] { return Count("disconnected") > 1; })) << Listed(Events);

  // The next connection starts unmarked, and the owner's own close is no silence.
  Telnet->ReadTimeout = 0;
  auto second = Open();
  ASSERT_TRUE(second);
  EXPECT_EQ(Telnet->End(), TConnectionEnd::None);
  Telnet->CloseConnection();
  EXPECT_EQ(Telnet->End(), TConnectionEnd::ClosedByUs);
}

// Each limit ends the connection by itself with its own cause, whichever comes first; the
// connection's whole life is bounded even while the server talks.
TEST_F(TelnetTest, LimitsEndTheConnectionWithTheirCause) {
  const struct {
    const char* Why;
    int ReadTimeout, LifetimeLimit;
    TConnectionEnd End;
  } cases[] = {
      {"silence first", 200, 5000, TConnectionEnd::Silence},
      {"the life's limit without a silence limit", 0, 300, TConnectionEnd::TimeLimit},
      {"the life's limit before the silence limit", 5000, 300, TConnectionEnd::TimeLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    Events.clear();
    Telnet->ReadTimeout = c.ReadTimeout;
    Telnet->LifetimeLimit = c.LifetimeLimit;
    auto peer = Open();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; }));
    EXPECT_EQ(Telnet->End(), c.End);
    bool closed = false;
    peer->ReceiveUntilClosed(kPeerLimit, closed);
    EXPECT_TRUE(closed);
  }
  // A server that keeps talking: every chunk is delivered, and still the life's limit ends it.
  Events.clear();
  Telnet->ReadTimeout = 0;
  Telnet->LifetimeLimit = 300;
  Telnet->OnDataAvailable = [&](TComponent&, const std::string&) {};
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(PumpUntil([&] {
    peer->Send("talk ");
    return Count("disconnected") == 1;
  }));
  EXPECT_EQ(Telnet->End(), TConnectionEnd::TimeLimit);
}

// A server that stops reading cannot hold a write for ever: it ends within WriteTimeout.
TEST_F(TelnetTest, AWriteToAServerThatNeverReadsEndsAtItsLimit) {
  Telnet->WriteTimeout = 200;
  auto peer = Open();
  ASSERT_TRUE(peer);
  // Far more than both sides' buffers hold.
  EXPECT_THROW(Telnet->WriteBytes(std::string(64 << 20, 'x')), ENetWriteTimeout);
  EXPECT_EQ(Telnet->End(), TConnectionEnd::SendStalled);
  Telnet->CloseConnection();
  EXPECT_EQ(Telnet->End(), TConnectionEnd::SendStalled) << "a later close overwrote the cause";
}

// A handler run for the reader may end the connection without waiting for the reader.
TEST_F(TelnetTest, AbortFromTheReadersHandlerEndsTheConnectionOnce) {
  Telnet->OnDataAvailable = [&](TComponent&, const std::string& Buffer) {
    if (!Buffer.empty()) Telnet->AbortConnection();
  };
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("refused"));
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; }));
  bool closed = false;
  peer->ReceiveUntilClosed(kPeerLimit, closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Telnet->End(), TConnectionEnd::ClosedByUs);
  EXPECT_TRUE(NothingHappensFor([&] { return Count("disconnected") > 1; })) << Listed(Events);
  auto again = Open();
  EXPECT_TRUE(again) << "the client could not connect again";
}

// However the connection ends, the owner is told once, and the end keeps its first cause (a
// reset: see the reset's own test).
TEST_F(TelnetTest, EveryEndIsToldOnceWithItsCause) {
  const struct {
    const char* Why;
    std::function<void(loopback::TPeer&)> End;
    TConnectionEnd Cause;
  } cases[] = {
      {"the server closes", [](loopback::TPeer& P) { P.Close(); }, TConnectionEnd::ClosedByPeer},
      {"the owner aborts", [this](loopback::TPeer&) { Telnet->AbortConnection(); }, TConnectionEnd::ClosedByUs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    Events.clear();
    auto peer = Open();
    ASSERT_TRUE(peer);
    c.End(*peer);
    ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; })) << Listed(Events);
    EXPECT_EQ(Telnet->End(), c.Cause);
    EXPECT_TRUE(NothingHappensFor([&] { return Count("disconnected") > 1; })) << Listed(Events);
    Telnet->CloseConnection();
    EXPECT_EQ(Telnet->End(), c.Cause) << "the owner's later close overwrote the cause";
  }
  Telnet->Port = loopback::UnusedPort();
  EXPECT_ANY_THROW(Telnet->OpenConnection(kTimeLimitMs));
  EXPECT_EQ(Telnet->End(), TConnectionEnd::ConnectFailed);
}

// The exception a failed connect raised, by its name in the client's design.
std::string NameOf(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const ENetConnectException&) {
    return "ENetConnectException";
  } catch (const ENetSocketError&) {
    return "ENetSocketError";
  } catch (const std::system_error&) {
    return "std::system_error";
  } catch (...) {
    return "other";
  }
}

// An OnConnectFailed event as the tests list it: the kind by its name, and the code.
std::string Failed(TConnectFailure Failure) {
  return std::string("failed ") + NameOf(Failure.Kind) + " " + std::to_string(Failure.Code);
}

// Every failed connect reaches the owner the one way, OnConnectFailed on the main thread, with
// what it met in the event: one that OpenConnection makes (the event before the exception), one
// made on the reader, with a limit or without, and a start that fails after the TCP connect (its
// OnConnected and OnConnect have come by then).
TEST_F(TelnetTest, AFailedConnectIsToldThroughOnConnectFailedOnEveryPath) {
#ifdef _WIN32
  const std::string refused = Failed({TConnectFailureKind::Refused, 10061});  // WSAECONNREFUSED
#else
  const std::string refused = Failed({TConnectFailureKind::Refused, 111});  // ECONNREFUSED
#endif
  const std::string noThread = Failed({TConnectFailureKind::NoResources, 0});
  const struct {
    const char* Why;
    bool WithoutThreads, Background;
    int Limit;
    std::vector<std::string> Expected;
  } cases[] = {
      {"OpenConnection", false, false, kTimeLimitMs, {refused, "raised ENetConnectException"}},
      {"OpenConnection without a limit", false, false, 0, {refused, "raised ENetSocketError"}},
      {"BeginConnection", false, true, kTimeLimitMs, {refused}},
      {"BeginConnection without a limit", false, true, 0, {refused}},
      {"OpenConnection, no thread for the reader", true, false, kTimeLimitMs,
       {"connected", "connect", noThread, "raised std::system_error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    if (c.WithoutThreads) {
      Telnet = std::make_unique<TTelnetWithoutThreads>();
      SetUp();
    } else {
      Telnet->Port = loopback::UnusedPort();
    }
    Telnet->OnConnectFailed = [this](TComponent& Sender, TConnectFailure Failure) {
      Check(Sender);
      Events.push_back(Failed(Failure));
      // The record a direct caller of OpenConnection reads is the same.
      EXPECT_EQ(Telnet->ConnectFailure(), Failure);
    };
    Events.clear();
    try {
      if (c.Background)
        Telnet->BeginConnection(c.Limit);
      else
        Telnet->OpenConnection(c.Limit);
    } catch (...) {
      Events.push_back("raised " + NameOf(std::current_exception()));
    }
    ASSERT_TRUE(PumpUntil([&] { return Events.size() >= c.Expected.size(); })) << Listed(Events);
    EXPECT_TRUE(NothingHappensFor([&] { return Events.size() > c.Expected.size(); }))
        << "no OnDisconnected for a connect that failed: " << Listed(Events);
    EXPECT_EQ(Listed(Events), Listed(c.Expected));
    if (c.WithoutThreads) {
      EXPECT_TRUE(Listener.Accept(kPeerLimit));
    }
  }
}

// A limit of 0 is no limit, for a connect made on the reader as for every other limit: the reader
// connects first, then reads, and delivers only what the server sent (it once read a connection
// it had never made, delivering the empty text over and over).
TEST_F(TelnetTest, BeginConnectionWithoutALimitConnectsAndReads) {
  Telnet->BeginConnection(0);
  auto peer = Listener.Accept(kPeerLimit);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(PumpUntil([&] { return Count("connect") == 1; })) << Listed(Events);
  ASSERT_TRUE(peer->Send("hello"));
  ASSERT_TRUE(PumpUntilEvents(3)) << Listed(Events);
  EXPECT_TRUE(NothingHappensFor([&] { return Events.size() > 3; })) << "a delivery of nothing read: " << Listed(Events);
  EXPECT_EQ(Listed(Events), Listed({"connected", "connect", "data:\"hello\""}));
  Telnet->CloseConnection();
  EXPECT_EQ(TTelnetReadThread::Alive(), 0);
}

// A close while a connect without a limit waits on the reader for a server that never answers
// ends that connect: the close returns, no reader is left, and no failure is told for it.
TEST_F(TelnetTest, CloseEndsAConnectWithoutALimit) {
  loopback::TListener full("127.0.0.1", 0);
  ASSERT_TRUE(full.FillBacklog());  // the SYN is dropped: only the system's own limit would end it
  Telnet->Port = full.Port();
  // A name to look up, so that the reader shows where it is: its lookup answers just before the
  // connect. The flag is shared, since the call may outlive the test's frame.
  Telnet->Host = "player.test";
  const auto lookedUp = std::make_shared<std::atomic<bool>>(false);
  Telnet->Lookup = [lookedUp](const std::string&, std::uint32_t& Address) {
    Address = 0x7F000001;  // 127.0.0.1, where the full listener is
    lookedUp->store(true);
    return 0;
  };
  int failures = 0;
  Telnet->OnConnectFailed = [&](TComponent&, TConnectFailure) { ++failures; };
  Telnet->BeginConnection(0);
  // The reader is in its connect now, or about to wait in it: the close ends it either way.
  ASSERT_TRUE(PumpUntil([&] { return lookedUp->load(); })) << "the reader never began its connect";
  Telnet->CloseConnection();
  EXPECT_EQ(TTelnetReadThread::Alive(), 0);
  EXPECT_TRUE(NothingHappensFor([&] { return failures > 0 || Events.size() > 2; }))
      << "a failure was told for a connect the owner closed: " << Listed(Events);
  EXPECT_EQ(Listed(Events), Listed({"disconnected", "disconnect"}));
}

TEST_F(TelnetTest, FailedOpenRaisesNoDisconnectAndCanBeRepeated) {
  Telnet->Port = loopback::UnusedPort();
  EXPECT_THROW(Telnet->OpenConnection(kTimeLimitMs), ENetConnectException);
  EXPECT_TRUE(NothingHappensFor([&] { return !Events.empty(); })) << Listed(Events);
  EXPECT_EQ(TTelnetReadThread::Alive(), 0);
  Telnet->Port = Listener.Port();
  auto peer = Open();
  EXPECT_TRUE(peer);
  EXPECT_EQ(Listed(Events), Listed({"connected", "connect"}));
}

TEST_F(TelnetTest, CloseFromTheReadersOwnHandlerIsRefusedNotDeadlocked) {
  bool refused = false;
  Telnet->OnDataAvailable = [&](TComponent&, const std::string&) {
    try {
      Telnet->CloseConnection();
    } catch (const std::logic_error&) {
      refused = true;
      throw;
    }
  };
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("x"));
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnected") == 1; }));
  EXPECT_TRUE(refused);
}

TEST_F(TelnetTest, DestroyingTheComponentRaisesNothingAndEndsTheReader) {
  TQueuedCalls queued;
  auto peer = Open();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send("pending"));
  ASSERT_TRUE(queued.WaitFor(1)) << "the reader did not hand the chunk over";
  // The delivery now waits for the main thread, which runs nothing before the destruction.
  Events.clear();
  Telnet.reset();
  EXPECT_TRUE(NothingHappensFor([&] { return !Events.empty(); })) << "an event after the destruction: " << Listed(Events);
  EXPECT_EQ(TTelnetReadThread::Alive(), 0);
  bool closed = false;
  peer->ReceiveUntilClosed(kPeerLimit, closed);
  EXPECT_TRUE(closed);
}

}  // namespace

namespace {

// While the player has said nothing, a fresh connection is dialled beside the first at the
// first-word limit; whichever speaks first is the connection, the other is closed with nothing
// sent on it. The owner hears one connect, and the parser reads the speaker's bytes alone, its
// reply going back on the same connection: a player that forgot the first connection speaks on
// the fresh one, one that is only slow on the first.
TEST_F(TelnetTest, TheConnectionThatSpeaksFirstIsKept) {
  constexpr int kFirstWordMs = 300;
  for (const bool freshSpeaks : {true, false}) {
    SCOPED_TRACE(freshSpeaks ? "the first forgotten" : "the first slow");
    Events.clear();
    Telnet->ReadTimeout = 5000;
    Telnet->FirstWordLimit = kFirstWordMs;
    auto first = Open();
    ASSERT_TRUE(first);
    auto fresh = Listener.Accept(kPeerLimit);
    ASSERT_TRUE(fresh) << "no fresh connection at the first-word limit";
    loopback::TPeer& speaker = freshSpeaks ? *fresh : *first;
    loopback::TPeer& other = freshSpeaks ? *first : *fresh;
    if (!freshSpeaks) std::this_thread::sleep_for(std::chrono::milliseconds(kFirstWordMs / 2));
    ASSERT_TRUE(speaker.Send("\xFF\xFD\x18" "hi"));  // IAC DO TERMINAL-TYPE, then text
    ASSERT_TRUE(PumpUntilEvents(3)) << Listed(Events);
    EXPECT_EQ(Listed(Events), Listed({"connected", "connect", "data:\"hi\""}));
    EXPECT_EQ(speaker.Receive(3, kPeerLimit), "\xFF\xFB\x18");  // IAC WILL TERMINAL-TYPE
    bool closed = false;
    EXPECT_EQ(other.ReceiveUntilClosed(kPeerLimit, closed), "");
    EXPECT_TRUE(closed);
    Telnet->CloseConnection();
  }
}

}  // namespace
