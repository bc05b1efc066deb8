// A loopback Telnet peer that plays a fixed script against one client: each step writes one
// chunk, waits for the client's next line or bytes, or ends the connection. It runs on its own
// thread; the test's main thread pumps the client's deliveries meanwhile. POSIX sockets and
// Winsock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dialogue.h"

class TScriptedPeer {
 public:
  struct TStep {
    enum TKind { Write, AwaitLine, AwaitBytes, Close, Reset, AwaitLines, Pause } Kind;
    std::string Bytes;  // Write: the chunk, in one send; AwaitBytes: what the client is to send
    std::size_t Count = 0;  // AwaitLines: how many lines in all; Pause: how many ms
  };
  static TStep Write(std::string bytes) { return {TStep::Write, std::move(bytes)}; }
  static TStep AwaitLine() { return {TStep::AwaitLine, {}}; }
  // Waits until the client has sent Count lines since it connected, however many came at once.
  static TStep AwaitLines(std::size_t count) { return {TStep::AwaitLines, {}, count}; }
  // Waits until the client has sent these bytes, such as its answer to a Telnet command written
  // before: its reader has then read that chunk, so the next write reaches it as a chunk of its
  // own.
  static TStep AwaitBytes(std::string bytes) { return {TStep::AwaitBytes, std::move(bytes)}; }
  // The peer's orderly close; it reads on until the client closes too, so a line the client
  // sends in answer to the last chunk is still recorded.
  static TStep Close() { return {TStep::Close, {}}; }
  static TStep Reset() { return {TStep::Reset, {}}; }
  // Says nothing for that long, reading what the client sends meanwhile.
  static TStep Pause(std::chrono::milliseconds span) {
    return {TStep::Pause, {}, static_cast<std::size_t>(span.count())};
  }

  // Listens on address:port at once (throws std::runtime_error when it cannot); the script starts
  // when a client connects, and the peer stops listening. Only 127.x addresses are accepted. After the last step, or a Close,
  // the peer keeps reading until the client closes; after a Reset it reads nothing more.
  TScriptedPeer(const std::string& address, int port, std::vector<TStep> script);
  // As above, but the first `silent` connections are accepted and get nothing: each is held,
  // recording what the client sends on it, until the client closes it, while the next ones are
  // accepted beside it (a player that never learnt of a connection); the script is played on
  // the one after them.
  TScriptedPeer(const std::string& address, int port, int silent, std::vector<TStep> script);
  // As the first, but after the script the peer goes on listening and holds every further
  // connection silent, as above: a player that never answers the client's next connection.
  struct TSilentAfter {};
  TScriptedPeer(const std::string& address, int port, std::vector<TStep> script, TSilentAfter);
  ~TScriptedPeer();

  // Everything the client sent so far, and its complete CR LF lines.
  std::string Received();
  std::vector<std::string> Lines();
  // Whether the client closed its side of the connection within the limit.
  bool WaitClientClosed(std::chrono::milliseconds limit);
  // Whether the connection is over within the limit, closed by either side.
  bool WaitEnd(std::chrono::milliseconds limit);
  // How many connections were accepted so far, and what the client sent on the silent ones.
  int Accepted();
  std::string ReceivedWhileSilent();
  // The most connections the client held open at once, as far as this peer saw.
  int MostOpenAtOnce();

 private:
  TScriptedPeer(const std::string& address, int port, int silent, std::vector<TStep> script, bool silentAfter);
  void Serve();
  void HoldSilent(long long Fd);
  void Opened(long long Fd);
  bool ReadMore(std::chrono::milliseconds limit);

  std::vector<TStep> Script_;
  int Silent_ = 0;
  bool SilentAfter_ = false;
  int Accepted_ = 0;
  std::string ReceivedWhileSilent_;
  int MostOpen_ = 0;
  std::vector<long long> Held_;  // the silent connections held now, under Mutex_
  std::vector<std::thread> Holders_;
  long long Listener_ = -1, Conn_ = -1;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::string Received_;
  bool ClientClosed_ = false, Done_ = false, Stopping_ = false;
  std::thread Thread_;
};

// The steps of a whole dialogue (dialogue::FullChunks), each chunk answered by a line, then the
// close after "exit"; `negotiation` goes out with the first chunk.
inline std::vector<TScriptedPeer::TStep> FullDialogue(const std::string& greeting, const std::string& negotiation = "") {
  std::vector<TScriptedPeer::TStep> steps;
  for (const std::string& chunk : dialogue::FullChunks(greeting)) {
    steps.push_back(TScriptedPeer::Write((steps.empty() ? negotiation : "") + chunk));
    steps.push_back(TScriptedPeer::AwaitLine());
  }
  steps.push_back(TScriptedPeer::Close());
  return steps;
}
