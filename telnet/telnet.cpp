// TTelnet and its reader thread. OpenConnection, CloseConnection and every handler but
// OnTelnetCommand run on the main thread; ReadCycle runs on the reader and hands each chunk over
// through RunOnMainThread, waiting for the handler, so no further lock is needed.
#include "telnet/telnet.h"

#include <atomic>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/thread/main_thread.h"

namespace {

std::atomic<int> ReadersAlive{0};  // any thread

}  // namespace

TTelnetReadThread::TTelnetReadThread(TTelnet& C, std::optional<int> ConnectFirst) : Client(C), ConnectLimit(ConnectFirst) {
  ++ReadersAlive;
  try {
    Start();
  } catch (...) {
    --ReadersAlive;
    throw;
  }
}

TTelnetReadThread::~TTelnetReadThread() { --ReadersAlive; }

int TTelnetReadThread::Alive() { return ReadersAlive.load(); }

void TTelnetReadThread::ReadCycle() {
  try {
    if (const std::optional<int> limit = std::exchange(ConnectLimit, std::nullopt)) {
      Client.ConnectOnReader(*limit);
      return;
    }
    std::string text = Client.ReadAvailable();
    // The server's close: the owner hears of it first, then gets the last text.
    if (Client.End() == TConnectionEnd::ClosedByPeer) Client.NoticeEnd();
    text = Client.ProcessReceived(text);
    ReceivedText = std::move(text);
    RunOnMainThread([this] {
      TTelnet::TReaderHandlerScope scope(Client.ReaderHandlerDepth_);
      Client.DeliverText(ReceivedText);
    });
    // Ended by the server, or by the owner during the delivery.
    if (Client.Ended()) throw ENetConnClosedGracefully();
  } catch (...) {
    Client.ReaderEnded();
    throw;
  }
}

TTelnet::TTelnet()
    : TTcpClient(), TTelnetParser(*this, [this](std::string_view Bytes) { WriteBytes(Bytes); }) {
  Port = kTelnetPort;
  ParseState = TTelnetParseState::tpsData;
}

TTelnet::~TTelnet() {
  Destroying_ = true;
  OnDisconnected = nullptr;
  EndConnection(TConnectionEnd::ClosedByUs);
  if (ReaderThread_) {
    RequestStop(*ReaderThread_);
    ReleaseThread(std::move(ReaderThread_));
  }
}

void TTelnet::CheckCallerMayWait(const char* Operation) const {
  // Both operations wait for the reader; from the reader, or from a handler the reader waits
  // for, that wait would never end.
  if (mainthread::HasMainThread() && !mainthread::IsMainThread())
    throw std::logic_error(std::string(Operation) + " must run on the main thread");
  if (ReaderHandlerDepth_ > 0)
    throw std::logic_error(std::string(Operation) + " called from a handler run for the reader");
}

void TTelnet::PrepareOpen() {
  if (IsConnected()) throw ENetAlreadyConnected();
  if (ReaderThread_) {
    RequestStop(*ReaderThread_);
    ReleaseThread(std::move(ReaderThread_));
  }
  // A command cut short by the last connection must not swallow the first bytes of this one.
  ParseState = TTelnetParseState::tpsData;
  EndTold_ = false;
}

void TTelnet::ReleaseEndedReader() {
  CheckCallerMayWait("ReleaseEndedReader");
  if (IsConnected() || !ReaderThread_) return;
  RequestStop(*ReaderThread_);
  ReleaseThread(std::move(ReaderThread_));
}

void TTelnet::OpenConnection(int TimeLimit) {
  CheckCallerMayWait("OpenConnection");
  PrepareOpen();
  try {
    Connect(TimeLimit);
  } catch (...) {
    TellConnectFailed(ConnectFailure());  // the TCP client has recorded what it met
    throw;
  }
  // Each step says what its failure means, whatever it raises; a socket error goes on as the
  // client's own.
  const auto step = [this](TConnectFailureKind Kind, const auto& Run) {
    try {
      Run();
    } catch (const ENetSocketError&) {
      FailAfterConnect({Kind, 0});
      throw ETelnetClientConnectError();
    } catch (...) {
      FailAfterConnect({Kind, 0});
      throw;
    }
  };
  step(TConnectFailureKind::Other, [this] {
    if (OnConnect) OnConnect(*this);
  });
  step(TConnectFailureKind::NoResources, [this] { StartReader(); });  // no thread for the reader
}

void TTelnet::FailAfterConnect(TConnectFailure Failure) {
  // Without a reader nobody would ever notice this connection's end: it must not stay open and
  // make every later connect fail as "already connected".
  EndConnection(TConnectionEnd::ClosedByUs);
  ReaderThread_.reset();
  ReleaseSocket();
  TellConnectFailed(Failure);
}

void TTelnet::SendLine(std::string_view Text) { TTcpConnection::SendLine(TelnetData(Text)); }

void TTelnet::StartReader() { ReaderThread_ = std::make_unique<TTelnetReadThread>(*this); }

void TTelnet::BeginConnection(int TimeLimit) {
  CheckCallerMayWait("BeginConnection");
  PrepareOpen();
  PrepareConnect();
  // The reader starts at once, with the connect to make first.
  try {
    ReaderThread_ = std::make_unique<TTelnetReadThread>(*this, TimeLimit);
  } catch (...) {
    TellConnectFailed({TConnectFailureKind::NoResources, 0});  // no thread for the reader, or no memory for it
    throw;
  }
}

void TTelnet::TellConnectFailed(TConnectFailure Failure) {
  RecordConnectFailure(Failure);
  EndTold_ = true;  // this connection's end, for a later notice or close
  if (OnConnectFailed) OnConnectFailed(*this, Failure);
}

void TTelnet::ConnectOnReader(int TimeLimit) {
  try {
    ConnectPrepared(Host, Port, TimeLimit);
  } catch (...) {
    // A connect that failed is no disconnect: the owner hears of the failure alone, unless it
    // closed the connection itself meanwhile and has heard of that end already. What it met
    // goes with the notice, as this thread recorded it.
    const TConnectFailure failure = ConnectFailure();
    RunOnMainThread([this, failure] {
      if (std::exchange(EndTold_, true) || Destroying_ || !OnConnectFailed) return;
      TReaderHandlerScope scope(ReaderHandlerDepth_);
      OnConnectFailed(*this, failure);
    });
    throw;
  }
  RunOnMainThread([this] {
    if (OnConnected) OnConnected(*this);
    if (OnConnect) OnConnect(*this);
  });
}

void TTelnet::AbortConnection() {
  // The reader notices the close as soon as the handler it waits for returns, and raises
  // OnDisconnected once; nothing here waits for it.
  EndConnection(TConnectionEnd::ClosedByUs);
}

void TTelnet::CloseConnection() {
  CheckCallerMayWait("CloseConnection");
  if (ReaderThread_) RequestStop(*ReaderThread_);
  // A throwing handler must not leave the reader or the socket behind.
  std::exception_ptr error;
  try {
    EndTold_ = true;  // the reader's notice of this end, still queued, would be a second one
    CloseAndNotify();
    if (OnDisconnect) OnDisconnect(*this);
  } catch (...) {
    error = std::current_exception();
  }
  ReleaseThread(std::move(ReaderThread_));
  ReleaseSocket();
  if (error) std::rethrow_exception(error);
}

void TTelnet::DeliverText(const std::string& Text) {
  if (Destroying_) return;
  if (!OnDataAvailable) throw ETelnetServerOnDataAvailableIsNil();
  OnDataAvailable(*this, Text);
}

void TTelnet::NoticeEnd() {
  RunOnMainThread([this] {
    if (std::exchange(EndTold_, true) || Destroying_) return;
    TReaderHandlerScope scope(ReaderHandlerDepth_);
    if (OnDisconnected) OnDisconnected(*this);
  });
}

void TTelnet::ReaderEnded() noexcept {
  EndConnection(TConnectionEnd::ClosedByUs);
  try {
    NoticeEnd();
  } catch (...) {
    // A throwing OnDisconnected ends nothing more than the reader, which is ending anyway.
  }
  // Nothing uses the socket from here on until the owner has joined this thread. A server that a
  // limit cut off may never read what is still queued for it: it gets a reset.
  ReleaseDescriptor(EndedByLimit(End()));
}
