// A loopback Telnet peer that plays a fixed script against one client: each step either writes
// one chunk or waits for the client's next line. It runs on its own thread; the test's main
// thread pumps the client's deliveries meanwhile. POSIX sockets and Winsock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TScriptedPeer {
 public:
  struct TStep {
    enum TKind { Write, AwaitLine, Pause, Close, Reset } Kind;
    std::string Bytes;  // Write: the chunk, in one send
    int Ms = 0;         // Pause
  };
  static TStep Write(std::string bytes) { return {TStep::Write, std::move(bytes)}; }
  static TStep AwaitLine() { return {TStep::AwaitLine, {}}; }
  static TStep Pause(int ms) { return {TStep::Pause, {}, ms}; }
  static TStep Close() { return {TStep::Close, {}}; }
  static TStep Reset() { return {TStep::Reset, {}}; }

  // Listens on address:port at once (throws std::runtime_error when it cannot); the script starts
  // when a client connects. Only 127.x addresses are accepted. After the last step the peer keeps
  // reading until the client closes, unless the script closed first.
  TScriptedPeer(const std::string& address, int port, std::vector<TStep> script);
  ~TScriptedPeer();

  // Everything the client sent so far, and its complete CR LF lines.
  std::string Received();
  std::vector<std::string> Lines();
  // Whether the client closed its side of the connection within the limit.
  bool WaitClientClosed(std::chrono::milliseconds limit);
  // Whether the connection is over within the limit, closed by either side.
  bool WaitEnd(std::chrono::milliseconds limit);

 private:
  void Serve();
  bool ReadMore(std::chrono::milliseconds limit);

  std::vector<TStep> Script_;
  long long Listener_ = -1, Conn_ = -1;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::string Received_;
  bool ClientClosed_ = false, Done_ = false, Stopping_ = false;
  std::thread Thread_;
};
