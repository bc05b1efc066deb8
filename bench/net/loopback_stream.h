// The peer of the connection figures: a loopback listener on its own thread that streams a given
// number of bytes to the first client, or keeps silent until told to stop. POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

class TLoopbackStream {
 public:
  // Streams Total bytes (no 0xFF among them) in Chunk-sized sends, then closes; Total 0 keeps
  // the connection silent until the client closes it.
  explicit TLoopbackStream(std::uint64_t Total, std::size_t Chunk = 65536) {
    Listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(Listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(Listener_, 1) != 0 ||
        ::getsockname(Listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    Port_ = ntohs(a.sin_port);
    Thread_ = std::thread([this, Total, Chunk] { Serve(Total, Chunk); });
  }

  // The client closes first: a silent peer returns once it sees that close.
  ~TLoopbackStream() {
    Thread_.join();
    ::close(Listener_);
  }

  int Port() const { return Port_; }

 private:
  void Serve(std::uint64_t Total, std::size_t Chunk) {
    pollfd p{Listener_, POLLIN, 0};
    if (::poll(&p, 1, kAcceptLimitMs) <= 0) return;
    int c = ::accept(Listener_, nullptr, nullptr);
    std::string block(Chunk, '\0');
    for (std::size_t i = 0; i < Chunk; ++i) block[i] = static_cast<char>('a' + i % 26);
    std::uint64_t sent = 0;
    while (sent < Total) {
      std::size_t n = Total - sent < Chunk ? static_cast<std::size_t>(Total - sent) : Chunk;
      ssize_t r = ::send(c, block.data(), n, MSG_NOSIGNAL);
      if (r <= 0) break;
      sent += static_cast<std::uint64_t>(r);
    }
    // Streaming: close at once. Silent: sleep in recv until the client closes.
    char byte;
    if (Total == 0) ::recv(c, &byte, 1, 0);
    ::close(c);
  }

  static constexpr int kAcceptLimitMs = 10000;
  int Listener_ = -1;
  int Port_ = 0;
  std::thread Thread_;
};
