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
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (::bind(Listener_, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
        ::listen(Listener_, 1) != 0 ||
        ::getsockname(Listener_, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    Port_ = ntohs(A.sin_port);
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
    pollfd P{Listener_, POLLIN, 0};
    if (::poll(&P, 1, kAcceptLimitMs) <= 0) return;
    int C = ::accept(Listener_, nullptr, nullptr);
    std::string Block(Chunk, '\0');
    for (std::size_t I = 0; I < Chunk; ++I) Block[I] = static_cast<char>('a' + I % 26);
    std::uint64_t Sent = 0;
    while (Sent < Total) {
      std::size_t N = Total - Sent < Chunk ? static_cast<std::size_t>(Total - Sent) : Chunk;
      ssize_t R = ::send(C, Block.data(), N, MSG_NOSIGNAL);
      if (R <= 0) break;
      Sent += static_cast<std::uint64_t>(R);
    }
    // Streaming: close at once. Silent: sleep in recv until the client closes.
    char Byte;
    if (Total == 0) ::recv(C, &Byte, 1, 0);
    ::close(C);
  }

  static constexpr int kAcceptLimitMs = 10000;
  int Listener_ = -1;
  int Port_ = 0;
  std::thread Thread_;
};
