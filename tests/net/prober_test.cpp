// The prober's connects on loopback: each connect of an address counts on its own, so a host
// that refuses one of them is still read on another. Loopback only; the test thread and one
// peer thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/prober.h"
#include "tests/support/loopback_server.h"

namespace {

using namespace std::chrono_literals;

constexpr char kAddress[] = "127.0.0.1";
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr char kPrompt[] = "player login: ";

// Fresh connects at 100 and 200 ms, a window of 1 s, a prompt wait of 1.2 s.
net::TProbeLimits Limits() { return {1000, {100, 200}, 0, 1200, 4, 6000}; }

// What the address sent, as the prober handed it over, until the prompt came.
std::string Probe(int Port) {
  net::TProber prober;
  std::string text;
  EXPECT_TRUE(prober.Run({kLoopback}, std::uint16_t(Port), Limits(), [&](std::size_t, std::string_view Data, std::string&) {
    text += Data;
    return text.find("login:") == std::string::npos;
  }));
  return text;
}

// A telnetd that serves one client at a time: it stops listening while it serves, so the fresh
// connects meet a refusal, and it speaks only after 400 ms, after two of them.
TEST(Prober, ARefusedFreshConnectKeepsTheAcceptedOne) {
  auto listener = std::make_unique<loopback::TListener>(kAddress);
  const int port = listener->Port();
  std::thread peer([&] {
    std::unique_ptr<loopback::TPeer> client = listener->Accept(3000ms);
    listener->Close();
    if (!client) return;
    std::this_thread::sleep_for(400ms);
    client->Send(kPrompt);
    bool closed = false;
    client->ReceiveUntilClosed(3000ms, closed);
  });
  EXPECT_EQ(Probe(port), kPrompt);
  peer.join();
}

// A host that refuses the first connect (its telnetd not listening yet) and accepts a fresh one.
TEST(Prober, AHostThatRefusedItsFirstConnectGetsItsFreshOnes) {
  const int port = loopback::UnusedPort(kAddress);
  std::thread peer([&] {
    std::this_thread::sleep_for(50ms);
    loopback::TListener listener(kAddress, 8, port);
    std::unique_ptr<loopback::TPeer> client = listener.Accept(3000ms);
    if (!client) return;
    client->Send(kPrompt);
    bool closed = false;
    client->ReceiveUntilClosed(3000ms, closed);
  });
  EXPECT_EQ(Probe(port), kPrompt);
  peer.join();
}

}  // namespace
