// TTcpConnection and TTcpClient: a TCP client connection with a lookup and connect bounded in
// time, blocking reads without polling, unbuffered writes bounded in time, an optional limit on
// the connection's whole life, and a close that wakes a blocked read or write. The owner (main)
// thread connects, writes and closes; one reader thread may read, write and close concurrently.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/net/net_errors.h"

namespace net {
class TSocket;
}

constexpr int kDefaultRecvBufferSize = 32768;

class TTcpConnection : public TComponent {
 public:
  TTcpConnection();
  // Closes the socket without raising any event.
  ~TTcpConnection() override;

  // Set by the owner before connecting; read by the reader thread while connected.
  int ReadTimeout = 0;  // ms the reader waits for data; 0 without a limit
  int WriteTimeout = 0;  // ms one write may wait for the peer to take its bytes; 0 without a limit
  int LifetimeLimit = 0;  // ms the connection may last from its connect; 0 without a limit
  int RecvBufferSize = kDefaultRecvBufferSize;  // the most bytes one receive takes

  // How a host name is looked up: 0 and the address (host order), or an error code for
  // net::ErrorText. Empty: the system's resolver. A bounded connect runs it on a thread of its
  // own and waits no longer than its limit; a call that never returns is left behind on that
  // thread, so whatever it captures must stay valid on its own. Set by the owner.
  using TLookupCall = std::function<int(const std::string& Name, std::uint32_t& Address)>;
  TLookupCall Lookup;

  // Assigned by the owner; always run on the main thread.
  TNotifyEvent OnConnected;
  TNotifyEvent OnDisconnected;

  // Any thread. The connection has ended: set by a receive that finds the server's orderly close
  // and by every local close; cleared by every connect.
  bool PeerClosed() const { return PeerClosed_.load(); }

  // Either thread. Finds whether the connection has ended. With PeerClosed set and the socket
  // still open, closes it and raises OnDisconnected (on the main thread, waiting for it when
  // called elsewhere). Raises ENetConnClosedGracefully when it has ended, RaiseIfClosed holds and
  // the input buffer is empty or IgnorePending holds. With no socket object nothing has ended.
  bool CheckClosed(bool RaiseIfClosed, bool IgnorePending);

  // Either thread: CheckClosed(false, false), then whether a socket object exists and is open.
  bool IsConnected();

  // Reader thread: waits (without polling) until data, the server's close or an error, receives
  // once at most RecvBufferSize bytes and returns every byte of the input buffer, emptying it.
  // The server's close: PeerClosed and CheckClosed(false, false), returning what is buffered.
  // Raises ENetReadTimeout when ReadTimeout ms pass without a byte, ENetConnectionTimeLimit once
  // LifetimeLimit has passed (even while bytes keep coming), ENetClosedSocket when the
  // socket was closed meanwhile, ENetSocketError for a receive error (closing the socket first when the
  // connection was aborted or shut down). Not connected: returns the buffer at once.
  std::string ReadAvailable();

  // Either thread, never both at once: sends every byte, blocking, unbuffered. Empty: nothing,
  // no check, never an exception. Raises ENetConnClosedGracefully once the connection has ended,
  // ENetNotConnected with no open socket, ENetSocketError when a send fails (closing the socket
  // first when aborted, reset or shut down), ENetClosedSocket when it was closed meanwhile,
  // ENetWriteTimeout when the bytes have not all gone within WriteTimeout ms (a peer that stopped
  // reading), ENetConnectionTimeLimit when LifetimeLimit passes first.
  void WriteBytes(std::string_view Bytes);

  // WriteBytes(Text + CR LF) as one write; no Telnet escaping, an empty Text sends CR LF alone.
  void SendLine(std::string_view Text);

 protected:
  // Main thread. Creates the socket object if none, empties the input buffer, clears PeerClosed,
  // opens a new socket, resolves Host (see HostWithoutLookup; else through Lookup), connects to
  // it and Port, lookup and connect together within TimeLimit ms (0 or -1: no limit), then
  // raises OnConnected. ENetLookupTimeout when the lookup has not answered within TimeLimit. On
  // any exception the socket is closed and PeerClosed set.
  void ConnectTo(const std::string& Host, int Port, int TimeLimit);

  // ConnectTo in two steps, for a connect made on the reader thread: PrepareConnect on the main
  // thread does everything up to opening the socket; ConnectPrepared on the reader does the rest,
  // while the main thread leaves the connection alone but for a close, which makes it raise
  // ENetClosedSocket once the connect is over. OnConnected still runs on the main thread.
  void PrepareConnect();
  void ConnectPrepared(const std::string& Host, int Port, int TimeLimit);

  // Main thread: the close of CloseConnection. With a socket object, sets PeerClosed and closes
  // its socket (waking a blocked read). Raises OnDisconnected on every call.
  void CloseAndNotify();

  // Reader thread, when it ends on its own: sets PeerClosed and closes the socket, no event.
  void CloseQuietly();

  // Main thread: claims the one end notice of the current connection. True at most once per
  // connection, and never after CheckClosed or CloseAndNotify has raised OnDisconnected for it.
  bool ClaimEndNotice() { return !EndNoticed_.exchange(true); }

  // Main thread, once no reader thread exists: frees the socket object.
  void ReleaseSocket();

  // Reader thread, as its last act, after CloseQuietly: frees the descriptor (net::TSocket::
  // Release), so the peer learns of the end now, not at the next connect; Reset for a peer that
  // stopped answering, which may never read the rest.
  void ReleaseDescriptor(bool Reset);

  // Raises OnDisconnected on the main thread, waiting for it when called on another thread.
  void RaiseDisconnected();

  // Main thread: how many handlers are running on behalf of the reader thread, which waits for
  // them. A caller inside one may not wait for the reader itself (see TTelnet).
  int ReaderHandlerDepth_ = 0;

  // Main thread: marks one handler run on behalf of the reader for as long as it lives.
  class TReaderHandlerScope {
   public:
    explicit TReaderHandlerScope(int& Depth) : Depth_(Depth) { ++Depth_; }
    ~TReaderHandlerScope() { --Depth_; }
    TReaderHandlerScope(const TReaderHandlerScope&) = delete;
    TReaderHandlerScope& operator=(const TReaderHandlerScope&) = delete;

   private:
    int& Depth_;
  };

  // Any thread: whether a socket object exists and its socket is open; no side effects.
  bool SocketOpen() const;

 private:
  void RaiseConnected();
  [[noreturn]] void ThrowSocketError(int Code);
  // Either thread: ms left of LifetimeLimit (at least 1), 0 without a limit; raises
  // ENetConnectionTimeLimit once it has passed.
  int LifetimeLeft() const;

  // When the current connection was made; written by the main thread before its reader starts.
  std::chrono::steady_clock::time_point ConnectedAt_;

  // Created and freed by the main thread, only while no reader thread exists; used by both.
  std::unique_ptr<net::TSocket> Socket_;
  // Reader thread while connected; the main thread empties it when connecting.
  std::string InputBuffer_;
  std::unique_ptr<char[]> RecvScratch_;
  std::size_t RecvScratchSize_ = 0;
  std::atomic<bool> PeerClosed_{false};  // any thread
  std::atomic<bool> EndNoticed_{false};  // any thread: OnDisconnected raised for this connection
};

class TTcpClient : public TTcpConnection {
 public:
  TTcpClient() = default;

  // Set by the owner on the main thread before connecting.
  std::string Host;  // dotted IPv4, "LOCALHOST" in any case, or a name to look up
  int Port = 0;

  // Main thread: resolves Host, then ConnectTo. Raises ENetAlreadyConnected while the socket is
  // open; ENetHostNotFound (an ENetSocketError) when Host names no address; ENetLookupTimeout,
  // ENetConnectTimeout or ENetConnectException for a bounded attempt (TimeLimit > 0),
  // ENetSocketError for an unbounded one.
  virtual void OpenConnection(int TimeLimit);
  // Main thread: closes, raises OnDisconnected, frees the socket object.
  virtual void CloseConnection();

 protected:
  // Main thread: the TCP connect of OpenConnection, without the already-connected check.
  void Connect(int TimeLimit);
};

// "LOCALHOST" in any case gives 127.0.0.1, four dot-separated decimal numbers 0..255 stand as
// they are; returns false for anything else (a name to look up).
bool HostWithoutLookup(std::string_view Host, std::uint32_t& Address);
