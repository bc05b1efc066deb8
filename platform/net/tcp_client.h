// TTcpConnection and TTcpClient: a TCP client connection with a lookup and connect bounded in
// time, blocking reads without polling, unbuffered writes bounded in time, an optional limit on
// the connection's whole life, and a close that wakes a blocked read or write. The owner (main)
// thread connects, writes and closes; one reader thread may read, write and close concurrently,
// and may make the connect itself (PrepareConnect, ConnectPrepared).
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
class TSocketStream;
}

// The most bytes one receive takes.
constexpr int kRecvBufferSize = 32768;

// Why a connection ended. The first cause is the one kept: a close that follows a limit or the
// peer's close does not overwrite it.
enum class TConnectionEnd : std::uint8_t {
  None,           // open, or never connected
  ConnectFailed,  // the lookup or the connect did not complete
  ClosedByPeer,   // the peer's orderly close
  ClosedByUs,     // our own close
  Reset,          // reset, aborted or shut down under us
  Failed,         // any other receive or send error
  Silence,        // ReadTimeout ms passed without a byte from the peer
  SendStalled,    // a write waited WriteTimeout ms for the peer to take its bytes
  TimeLimit,      // the connection outlived LifetimeLimit
};

// Whether one of the connection's own limits ended it (the peer may have stopped answering).
constexpr bool EndedByLimit(TConnectionEnd End) {
  return End == TConnectionEnd::Silence || End == TConnectionEnd::SendStalled || End == TConnectionEnd::TimeLimit;
}

// What the last failed connect met, recorded as a connection's end is: its kind, and the socket
// layer's error code where it gave one (0 for the connect's own limit, a lookup that gave no
// answer, our close, and a failure after the TCP connect, no thread for the reader among them).
struct TConnectFailure {
  TConnectFailureKind Kind = TConnectFailureKind::None;
  int Code = 0;
  friend bool operator==(const TConnectFailure&, const TConnectFailure&) = default;
};

class TTcpConnection : public TComponent {
 public:
  TTcpConnection();
  // Closes the socket without raising any event.
  ~TTcpConnection() override;

  // Set by the owner before connecting; read by the reader thread while connected.
  // Like every limit of the connection, 0 or less is none.
  // ms the reader waits for data; the owner may change it while connected (a new limit for the
  // reader's next wait), so it is atomic.
  std::atomic<int> ReadTimeout{0};
  int WriteTimeout = 0;  // ms one write may wait for the peer to take its bytes
  int LifetimeLimit = 0;  // ms the connection may last from its connect
  // ms after the connect at which, while the peer has said nothing (not a byte), a fresh
  // connection is dialled beside the silent one, and again each time that passes; the first to
  // speak is the connection, the other is closed with nothing sent on it (see
  // net::TSocketStream::WaitReadable). The reader, the events and End() know of one connection.
  // Nothing may be sent before the peer's first byte.
  int FirstWordLimit = 0;

  // How a host name is looked up: 0 and the address (host order), or an error code for
  // net::ErrorText. Empty: the system's resolver. A bounded connect runs it on a thread of its
  // own and waits no longer than its limit; a call that never returns is left behind on that
  // thread, so whatever it captures must stay valid on its own. Set by the owner.
  using TLookupCall = std::function<int(const std::string& Name, std::uint32_t& Address)>;
  TLookupCall Lookup;

  // Assigned by the owner. Raised only by the owner's own calls, on the thread that makes them:
  // OnConnected by a connect made on that thread, OnDisconnected by CloseAndNotify. Whoever reads
  // on another thread tells the owner of the ends it finds itself (see TTelnet).
  TNotifyEvent OnConnected;
  TNotifyEvent OnDisconnected;

  // Any thread; queries without side effects.
  // Why the current or last connection ended; None while it is open. Cleared by every connect.
  TConnectionEnd End() const { return End_.load(); }
  // The connection has ended (End() is not None): the peer's close, our close, a failure or a
  // limit, and also a connect that failed.
  bool Ended() const { return End() != TConnectionEnd::None; }
  // A socket object exists, its socket is open and the connection has not ended.
  bool IsConnected() const;

  // What the last connect met when it failed, beside the exception it raised; None from the start
  // of every connect until one fails, so None after a connect that succeeded. Written by the
  // thread that connects before the failure is raised or told; read by the owner after that.
  TConnectFailure ConnectFailure() const { return ConnectFailure_; }

  // Reader thread: waits (without polling) until data, the server's close or an error, receives
  // once at most kRecvBufferSize bytes and returns every byte of the input buffer, emptying it.
  // The server's close ends the connection (ClosedByPeer) and returns what is buffered. Raises
  // ENetReadTimeout when ReadTimeout ms pass without a byte (Silence), ENetConnectionTimeLimit
  // once LifetimeLimit has passed, even while bytes keep coming (TimeLimit), ENetClosedSocket when
  // the socket was closed meanwhile, ENetSocketError for a receive error (Reset or Failed); each
  // of these ends the connection first. Not connected: returns the buffer at once.
  std::string ReadAvailable();

  // Either thread, never both at once: sends every byte, blocking, unbuffered. Empty: nothing,
  // no check, never an exception. Raises ENetConnClosedGracefully once the connection has ended,
  // ENetNotConnected with no open socket, ENetSocketError when a send fails (Reset or Failed),
  // ENetClosedSocket when it was closed meanwhile, ENetWriteTimeout when the bytes have not all
  // gone within WriteTimeout ms, a peer that stopped reading (SendStalled), ENetConnectionTimeLimit
  // when LifetimeLimit passes first (TimeLimit); each but the first two ends the connection first.
  void WriteBytes(std::string_view Bytes);

 protected:
  // WriteBytes(Text + CR LF) as one write, nothing escaped; an empty Text sends CR LF alone. Kept
  // from the public, since a protocol over this connection may need its lines escaped (TTelnet).
  void SendLine(std::string_view Text);

  // Main thread. Creates the socket object if none, empties the input buffer, clears End and
  // ConnectFailure, opens a new socket, resolves Host (see HostWithoutLookup; else through Lookup), connects to it and
  // Port, lookup and connect together within TimeLimit ms (0 or less: no limit; the connect makes
  // fresh attempts while nothing answers, see net::TSocketStream::Connect), then raises OnConnected. ENetLookupTimeout when the lookup has not answered within TimeLimit. On any
  // exception ConnectFailure says what it met, the socket is closed and End set (ConnectFailed,
  // unless closed meanwhile).
  void ConnectTo(const std::string& Host, int Port, int TimeLimit);

  // ConnectTo in two steps, for a connect made on another thread: PrepareConnect on the main
  // thread does everything up to opening the socket; ConnectPrepared does the rest but raises no
  // OnConnected, while the main thread leaves the connection alone but for a close. That close
  // ends the attempt: ENetClosedSocket once the connect is over, or the connect's own failure
  // where the close cut it short.
  void PrepareConnect();
  void ConnectPrepared(const std::string& Host, int Port, int TimeLimit);
  // Any thread, after PrepareConnect: the attempts the connect has begun so far (see
  // net::TSocketStream::ConnectAttempts), for a watcher that waits for them; 0 without a socket.
  int ConnectAttempts() const;

  // Any thread: ends the connection for Why (kept only if it is the first cause) and closes its
  // socket, waking a blocked read or write. No event. Nothing without a socket object.
  void EndConnection(TConnectionEnd Why);

  // Main thread: the close of CloseConnection. EndConnection(ClosedByUs), then OnDisconnected on
  // every call.
  void CloseAndNotify();

  // The thread that connects: a failure met after the TCP connect of ConnectTo, told as the
  // connect's own (a subclass whose start fails closes the connection again).
  void RecordConnectFailure(TConnectFailure Failure) { ConnectFailure_ = Failure; }

  // Main thread, once no other thread uses the connection: frees the socket object.
  void ReleaseSocket();

  // The reading thread, as its last act, once the connection has ended: frees the descriptor
  // (net::TSocketStream::Release), so the peer learns of the end now, not at the next connect; Reset
  // for a peer that stopped answering, which may never read the rest.
  void ReleaseDescriptor(bool Reset);

 private:
  [[noreturn]] void FailWith(int Code);
  // Either thread: ms left of LifetimeLimit (at least 1), 0 without a limit; once it has passed,
  // ends the connection (TimeLimit) and raises ENetConnectionTimeLimit.
  int LifetimeLeft();

  // When the current connection was made; written before anything reads on it.
  std::chrono::steady_clock::time_point ConnectedAt_;

  // Created and freed by the main thread, only while no other thread uses it; used by both.
  std::unique_ptr<net::TSocketStream> Socket_;
  // Reader thread while connected; the main thread empties it when connecting.
  std::string InputBuffer_;
  std::unique_ptr<char[]> RecvScratch_;  // kRecvBufferSize bytes, made at the first receive
  std::atomic<TConnectionEnd> End_{TConnectionEnd::None};  // any thread
  TConnectFailure ConnectFailure_;  // the connecting thread, then the owner (see ConnectFailure)
};

class TTcpClient : public TTcpConnection {
 public:
  TTcpClient() = default;

  // Set by the owner on the main thread before connecting.
  std::string Host;  // dotted IPv4, "LOCALHOST" in any case, or a name to look up
  int Port = 0;

  // Main thread: resolves Host, then ConnectTo. Raises ENetAlreadyConnected while the socket is
  // open (no connect is made, ConnectFailure stays as it was); ENetHostNotFound (an
  // ENetSocketError) when Host names no address; ENetLookupTimeout, ENetConnectTimeout or
  // ENetConnectException for a bounded attempt (TimeLimit > 0), ENetSocketError for an unbounded
  // one (0 or less).
  virtual void OpenConnection(int TimeLimit);
  // Main thread: closes, raises OnDisconnected, frees the socket object.
  virtual void CloseConnection();

 protected:
  // Main thread: the TCP connect of OpenConnection, without the already-connected check.
  void Connect(int TimeLimit);
};

// "LOCALHOST" in any case gives 127.0.0.1, four dot-separated decimal numbers 0..255, none with
// a leading zero, stand as they are; returns false for anything else (a name to look up, or a
// form HostRefused refuses).
bool HostWithoutLookup(std::string_view Host, std::uint32_t& Address);

// Whether an address can be one host's: not 0.0.0.0 (this computer), not the broadcast
// 255.255.255.255, not a multicast address (224.0.0.0/4).
bool SingleHostAddress(std::uint32_t Address);

// Whether Host is refused before any lookup or connect: empty, with a NUL in it, a number in any
// other form than four decimal parts without leading zeros ("127.1", "0x7f.1", "127.0.0.010",
// which others read as octal), or a dotted address that is no single host's.
bool HostRefused(std::string_view Host);
