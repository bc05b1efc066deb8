// TTelnet: the telnet client component. Connects within a time limit, reads on its own reader
// thread (TTelnetReadThread), hands each chunk to OnDataAvailable on the main thread, and stops
// and releases the reader on close. The main thread runs everything here but the reader's own
// part: ReadCycle, the connect BeginConnection leaves to it, and the end it notices.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/net/tcp_client.h"
#include "platform/thread/loop_thread.h"
#include "telnet/telnet_defaults.h"
#include "telnet/telnet_parser.h"

using TTelnetDataAvailEvent = std::function<void(TComponent& Sender, const std::string& Buffer)>;

class ETelnetError : public ENetException {
 public:
  using ENetException::ENetException;
};

class ETelnetClientConnectError : public ETelnetError {
 public:
  ETelnetClientConnectError() : ETelnetError("server not responding") {}
};

class ETelnetServerOnDataAvailableIsNil : public ETelnetError {
 public:
  ETelnetServerOnDataAvailableIsNil() : ETelnetError("OnDataAvailable event is nil.") {}
};

class TTelnet;

// The reader of one connection: repeats ReadCycle until stopped or until an exception ends it.
class TTelnetReadThread : public TLoopThread {
 public:
  // Starts at once, once Client is stored; with a ConnectFirst limit it connects within it (0 or
  // less: without a limit) before it reads.
  explicit TTelnetReadThread(TTelnet& Client, std::optional<int> ConnectFirst = std::nullopt);
  ~TTelnetReadThread() override;

  // Any thread: how many reader threads exist in the process (started and not yet released).
  static int Alive();

  TTelnet& Client;  // not owned; set at creation, never changed
  // The limit of a connect the reader makes first, before it reads (BeginConnection); set before
  // the reader starts, read and cleared by the reader. None: the connection is made already.
  std::optional<int> ConnectLimit;
  // The text of the chunk last read: written by the reader before each delivery, read by the
  // main thread during it.
  std::string ReceivedText;

 protected:
  void Cycle() override { ReadCycle(); }

 private:
  // Reader thread: read, parse (replies leave from here), deliver on the main thread and wait,
  // then end the loop once the connection has ended.
  void ReadCycle();
};

class TTelnet : public TTcpClient, public TTelnetParser {
 public:
  TTelnet();
  // Closes the socket without an event; a reader still held is stopped and released here with
  // its deliveries dropped, so no thread outlives the component. Owners call CloseConnection.
  ~TTelnet() override;

  // Main thread. Connects to Host:Port within TimeLimit ms (0 or less: without a limit), raises
  // OnConnect and starts the reader. The parser starts afresh in tpsData. Raises
  // ENetAlreadyConnected while the socket is open, and nothing else happens; the TCP client's
  // exceptions for a failed connect (then the component is idle); ETelnetClientConnectError when
  // OnConnect or the reader start raises ENetSocketError, and any other exception of theirs as it
  // is; either way the connection is closed again, without OnDisconnected, and no reader is left.
  // Every failure but the refused call is a failed connect: OnConnectFailed is raised with what
  // it met before the exception, which ConnectFailure then holds too. std::logic_error off the main thread or from
  // a handler that runs on behalf of the reader, which would wait for itself.
  void OpenConnection(int TimeLimit) override;

  // Main thread: as OpenConnection, but the lookup and the connect run on the reader thread, so
  // the call returns at once and connections to several servers can be made side by side. A
  // connect that fails calls OnConnectFailed on the main thread with what it met, and no
  // OnDisconnected follows; one that succeeds raises OnConnect there and
  // reads on. Raises ENetAlreadyConnected while the socket is open, std::logic_error as
  // OpenConnection, and std::system_error when no reader can start, after OnConnectFailed.
  void BeginConnection(int TimeLimit);

  // Main thread: stops the reader, closes (waking a blocked read), raises OnDisconnected (every
  // call) and OnDisconnect, releases the reader (its pending deliveries run meanwhile), then
  // frees the socket object. std::logic_error as for OpenConnection.
  void CloseConnection() override;

  // Main thread: once the connection has ended, waits for its reader to finish and releases it,
  // as the next connect would; the reader's pending deliveries, and other calls queued on the
  // main thread, run meanwhile. An owner that queues a connect calls this first, so that what
  // those calls did (a close, an interrupt) is seen before it connects. Nothing while connected.
  // std::logic_error as for OpenConnection.
  void ReleaseEndedReader();

  // Main thread, from a handler run for the reader too: closes the connection without waiting
  // for the reader. The reader then ends and raises OnDisconnected once on the main thread.
  void AbortConnection();

  // Either thread, as WriteBytes: Text as Telnet data, each 0xFF doubled (RFC 854: a single one
  // would start a command), then CR LF, in one write. An empty Text sends CR LF alone. The only
  // line send a caller reaches: the TCP client's own, which escapes nothing, is kept from them.
  void SendLine(std::string_view Text);

  // Main thread, on behalf of the reader: calls OnDataAvailable, or raises
  // ETelnetServerOnDataAvailableIsNil when none is assigned.
  void DeliverText(const std::string& Text);

  TTelnetDataAvailEvent OnDataAvailable;  // main thread
  TNotifyEvent OnConnect;                 // main thread, after the TCP connect
  // Main thread: a connect failed, and Failure is what it met. Raised for a connect that
  // OpenConnection makes (before its exception) and one that BeginConnection begins alike, so the
  // owner hears of every failed connect here, and of nothing else.
  std::function<void(TComponent& Sender, TConnectFailure Failure)> OnConnectFailed;
  TNotifyEvent OnDisconnect;              // main thread, after OnDisconnected in CloseConnection

 private:
  friend class TTelnetReadThread;

  // Reader thread, as it ends with an exception: ends the connection (ClosedByUs, unless it has
  // ended already) and tells the owner of the end unless told already, so the owner learns of it
  // and may connect again; then frees the descriptor.
  void ReaderEnded() noexcept;

  // Reader thread: raises OnDisconnected on the main thread and waits for it, unless the owner
  // has heard of this connection's end already (its own close, or an earlier notice).
  void NoticeEnd();

  // Main thread: refuses calls that would wait for a reader that waits for them.
  void CheckCallerMayWait(const char* Operation) const;

  // Main thread: what OpenConnection and BeginConnection do before they connect.
  void PrepareOpen();

  // Main thread: records Failure and raises OnConnectFailed with it.
  void TellConnectFailed(TConnectFailure Failure);

  // Main thread, in OpenConnection: a start that failed after the TCP connect closes that
  // connection again and tells Failure.
  void FailAfterConnect(TConnectFailure Failure);

  // Reader thread, first thing: the connect BeginConnection asked for; on failure the owner
  // hears of it through OnConnectFailed, and the exception ends the reader.
  void ConnectOnReader(int TimeLimit);

 protected:
  // Main thread, in OpenConnection: starts the connection's reader (std::system_error when the
  // system has no thread to give). Tests put a failing start in its place.
  virtual void StartReader();

 private:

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

  // Main thread: the reader of the current or last connection; at most one.
  std::unique_ptr<TTelnetReadThread> ReaderThread_;
  bool Destroying_ = false;  // main thread
  // Main thread: how many handlers are running on behalf of the reader, which waits for them. A
  // caller inside one may not wait for the reader itself.
  int ReaderHandlerDepth_ = 0;
  // Main thread: the owner has heard of the current connection's end (OnDisconnected, or its own
  // close); cleared by every connect, so each connection's end is told once.
  bool EndTold_ = false;
};
