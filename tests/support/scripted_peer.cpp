// The scripted loopback peer's socket work, on its own thread. POSIX sockets and Winsock.
#include "tests/support/scripted_peer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace {

constexpr auto kStepLimit = std::chrono::seconds(10);

#ifdef _WIN32
struct TWinsock {
  TWinsock() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
  ~TWinsock() { WSACleanup(); }
};
void CloseSocket(long long s) { closesocket(static_cast<SOCKET>(s)); }
int PollOne(long long s, int ms) {
  WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
  return WSAPoll(&p, 1, ms);
}
constexpr int kSendFlags = 0;
#else
struct TWinsock {};
void CloseSocket(long long s) { ::close(static_cast<int>(s)); }
int PollOne(long long s, int ms) {
  pollfd p{static_cast<int>(s), POLLIN, 0};
  return ::poll(&p, 1, ms);
}
// A client that closed first makes the send fail instead of ending the suite with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

TWinsock& Winsock() {
  static TWinsock w;
  return w;
}

#ifdef _WIN32
constexpr int kShutSend = SD_SEND;
#else
constexpr int kShutSend = SHUT_WR;
#endif

}  // namespace

TScriptedPeer::TScriptedPeer(const std::string& address, int port, std::vector<TStep> script)
    : Script_(std::move(script)) {
  Winsock();
  if (address.rfind("127.", 0) != 0) throw std::runtime_error("the peer listens on loopback only");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<unsigned short>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) throw std::runtime_error("bad address " + address);
  const auto s = ::socket(AF_INET, SOCK_STREAM, 0);
  Listener_ = static_cast<long long>(s);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) {
    CloseSocket(Listener_);
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  Thread_ = std::thread([this] { Serve(); });
}

TScriptedPeer::~TScriptedPeer() {
  {
    std::lock_guard lock(Mutex_);
    Stopping_ = true;
  }
  if (Thread_.joinable()) Thread_.join();
  if (Conn_ >= 0) CloseSocket(Conn_);
  CloseSocket(Listener_);
}

bool TScriptedPeer::ReadMore(std::chrono::milliseconds limit) {
  if (PollOne(Conn_, static_cast<int>(limit.count())) <= 0) return false;
  char buffer[4096];
  const auto n = ::recv(static_cast<decltype(::socket(0, 0, 0))>(Conn_), buffer, sizeof buffer, 0);
  std::lock_guard lock(Mutex_);
  if (n <= 0) {
    ClientClosed_ = true;
  } else {
    Received_.append(buffer, static_cast<std::size_t>(n));
  }
  Changed_.notify_all();
  return n > 0;
}

void TScriptedPeer::Serve() {
  // Wait for the client, but give up when the test ends without one.
  while (PollOne(Listener_, 50) <= 0) {
    std::lock_guard lock(Mutex_);
    if (Stopping_) { Done_ = true; Changed_.notify_all(); return; }
  }
  Conn_ = static_cast<long long>(::accept(static_cast<decltype(::socket(0, 0, 0))>(Listener_), nullptr, nullptr));
  const auto s = static_cast<decltype(::socket(0, 0, 0))>(Conn_);
  bool closed = false;
  for (const TStep& step : Script_) {
    if (step.Kind == TStep::Write) {
      ::send(s, step.Bytes.data(), static_cast<int>(step.Bytes.size()), kSendFlags);
    } else if (step.Kind == TStep::AwaitLine) {
      std::size_t lines = Lines().size();
      const auto end = std::chrono::steady_clock::now() + kStepLimit;
      while (Lines().size() == lines && !ClientClosed_ && std::chrono::steady_clock::now() < end)
        ReadMore(std::chrono::milliseconds(50));
    } else if (step.Kind == TStep::AwaitBytes) {
      const std::size_t from = Received().size();
      const auto end = std::chrono::steady_clock::now() + kStepLimit;
      while (Received().find(step.Bytes, from) == std::string::npos && !ClientClosed_ &&
             std::chrono::steady_clock::now() < end)
        ReadMore(std::chrono::milliseconds(50));
    } else if (step.Kind == TStep::Close) {
      // Orderly: the reading below goes on until the client has closed too.
      ::shutdown(s, kShutSend);
      break;
    } else {
      linger l{1, 0};  // a close with linger 0 sends RST
      setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
      CloseSocket(Conn_);
      Conn_ = -1;
      closed = true;
      break;
    }
  }
  if (!closed) {
    const auto end = std::chrono::steady_clock::now() + kStepLimit;
    while (!ClientClosed_ && std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(Mutex_);
        if (Stopping_) break;
      }
      ReadMore(std::chrono::milliseconds(50));
    }
  }
  std::lock_guard lock(Mutex_);
  Done_ = true;
  Changed_.notify_all();
}

std::string TScriptedPeer::Received() {
  std::unique_lock lock(Mutex_);
  return Received_;
}

std::vector<std::string> TScriptedPeer::Lines() {
  const std::string bytes = Received();
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = bytes.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(bytes.substr(from, end - from));
  return lines;
}

bool TScriptedPeer::WaitClientClosed(std::chrono::milliseconds limit) {
  std::unique_lock lock(Mutex_);
  return Changed_.wait_for(lock, limit, [this] { return ClientClosed_; });
}

bool TScriptedPeer::WaitEnd(std::chrono::milliseconds limit) {
  std::unique_lock lock(Mutex_);
  return Changed_.wait_for(lock, limit, [this] { return Done_; });
}
