// lan-peer: a host of the test's own LAN that accepts on port 23 but is no player. It asks one
// Telnet question and shows a banner without any login prompt (silent: says nothing at all;
// router: a router's own login prompt; one-client: a player's telnetd that serves one client at
// a time, its listener closed meanwhile so that other connects are refused, and says its login
// prompt only after 400 ms; terminal-type: a player's telnetd that asks for the terminal type and
// waits for it before it starts its login, two round trips after its first bytes, and the login
// takes 500 ms, or LOGIN-START-MS, to show its prompt), and appends every byte any client sent to a record file, so a
// test can tell what reached it. Listens only on a documentation address (192.0.2.0/24,
// 198.51.100.0/24) or on loopback. Main thread; one client at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kPort = 23;
// IAC DO ECHO, then a router's greeting: a Telnet host that is no player.
constexpr char kGreeting[] = "\xFF\xFD\x01Welcome to the test router\r\n";
// A router that asks for its own login: an attribute opens its prompt line (the list drops it, as
// the session's log does), a tab and escape sequences inside it (the list shows them as codes).
constexpr char kRouterGreeting[] = "\xFF\xFD\x01\r\n\x1B[1m Test\trouter \x1B[1mRouter\x1B[0m login: ";
// The one-client player's prompt, and how long it keeps quiet before it.
constexpr char kPlayerPrompt[] = "\r\nplayer login: ";
constexpr int kOneClientQuietMs = 400;
// The terminal-type player's question (IAC DO TTYPE), the client's yes (IAC WILL TTYPE), the
// request for its type (IAC SB TTYPE SEND IAC SE), the start of its answer (IAC SB TTYPE IS),
// and its login's start.
constexpr std::string_view kDoTerminalType = "\xFF\xFD\x18";
constexpr std::string_view kWillTerminalType = "\xFF\xFB\x18";
constexpr std::string_view kSendTerminalType = "\xFF\xFA\x18\x01\xFF\xF0";
constexpr std::string_view kTerminalTypeIs{"\xFF\xFA\x18\x00", 4};
constexpr int kLoginStartMs = 500;
// A login start given on the command line is at most this.
constexpr int kLongestLoginStartMs = 5000;
// How long one client is served before it is let go.
constexpr int kClientLimitMs = 10000;

bool Allowed(std::uint32_t a) {
  return (a >> 24) == 127 || (a >> 8) == 0xC00002u || (a >> 8) == 0xC63364u;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 4 ? argv[3] : "";
  int loginStartMs = kLoginStartMs;
  if (argc == 5) {
    char* end = nullptr;
    const long ms = std::strtol(argv[4], &end, 10);
    loginStartMs = *argv[4] && *end == 0 && ms >= 0 && ms <= kLongestLoginStartMs ? int(ms) : -1;
  }
  if (argc < 3 || argc > 5 ||
      (argc >= 4 && mode != "silent" && mode != "router" && mode != "one-client" && mode != "terminal-type") ||
      (argc == 5 && (mode != "terminal-type" || loginStartMs < 0))) {
    std::cerr << "usage: lan-peer ADDRESS RECORD-FILE [silent|router|one-client|terminal-type [LOGIN-START-MS]]\n";
    return 2;
  }
  in_addr address{};
  if (inet_pton(AF_INET, argv[1], &address) != 1 || !Allowed(ntohl(address.s_addr))) {
    std::cerr << "lan-peer: refusing to listen on " << argv[1] << "\n";
    return 2;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kPort);
  a.sin_addr = address;
  auto listen_on = [&] {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0) {
      std::perror("lan-peer");
      std::exit(1);
    }
    return s;
  };
  int listener = listen_on();
  std::cerr << "lan-peer: listening on " << argv[1] << ":" << kPort << "\n";
  for (;;) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    if (mode == "one-client") {
      // Nobody else while this client is served: a connect meanwhile meets a reset.
      close(listener);
      listener = -1;
      pollfd quiet{client, POLLIN, 0};
      (void)poll(&quiet, 1, kOneClientQuietMs);
      (void)!write(client, kPlayerPrompt, sizeof kPlayerPrompt - 1);
    }
    if (mode == "router") (void)!write(client, kRouterGreeting, sizeof kRouterGreeting - 1);
    else if (mode.empty()) (void)!write(client, kGreeting, sizeof kGreeting - 1);
    std::ofstream record(argv[2], std::ios::binary | std::ios::app);
    // Reads and records what the client sends until Wanted is among it from From on (anything
    // when empty); false when it closed or the client's time is over first.
    std::string received;
    auto receive_until = [&](std::string_view Wanted, std::size_t From = 0) {
      char buffer[4096];
      pollfd p{client, POLLIN, 0};
      while (Wanted.empty() || received.find(Wanted, From) == std::string::npos) {
        if (poll(&p, 1, kClientLimitMs) <= 0) return false;
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0) return false;
        received.append(buffer, std::size_t(got));
        record.write(buffer, got);
        record.flush();
      }
      return true;
    };
    bool served = true;
    if (mode == "terminal-type") {
      served = write(client, kDoTerminalType.data(), kDoTerminalType.size()) > 0 && receive_until(kWillTerminalType) &&
               write(client, kSendTerminalType.data(), kSendTerminalType.size()) > 0 &&
               receive_until(kTerminalTypeIs) && receive_until("\xFF\xF0", received.find(kTerminalTypeIs));
      if (served) {
        (void)poll(nullptr, 0, loginStartMs);
        (void)!write(client, kPlayerPrompt, sizeof kPlayerPrompt - 1);
      }
    }
    if (served) receive_until("");
    close(client);
    if (listener < 0) listener = listen_on();
  }
}
