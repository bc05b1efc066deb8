// TTcpConnection and TTcpClient: host rules, the closed-connection checks, the read and write
// loops, over the stream socket (net::TSocketStream) of the system-socket module. Threads as
// stated in tcp_client.h.
#include "platform/net/tcp_client.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "base/text.h"
#include "platform/net/dotted_address.h"
#include "platform/net/socket_stream.h"

namespace {

constexpr int kMaxPort = 65535;
constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1
constexpr std::string_view kLocalhost = "LOCALHOST";
constexpr std::string_view kLineEnd = "\r\n";

// What a resolver would read as an IPv4 number (inet_aton's forms: one to four parts, each
// decimal, octal or hex, "127.1", "0x7f.1", "2130706433"), or digits and dots that are no dotted
// address ("999.1.1.1"): every dot-separated part starts with a digit. A host name's last label
// never does.
bool NumericForm(std::string_view Host) {
  if (Host.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = Host.find('.', start);
    const std::string_view part = Host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || part[0] < '0' || part[0] > '9') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

int LookupNow(const TTcpConnection::TLookupCall& Call, const std::string& Name, std::uint32_t& Address) {
  return Call ? Call(Name, Address) : net::LookupIPv4(Name, Address);
}

// Looks Name up on a thread of its own and waits for it until Deadline. The thread shares its
// result and owns its copies of the call and the name, so one that never returns is left behind,
// detached, harming nothing: its late answer goes to a result nobody reads, and it does not hold
// up the program's end. Returns false when Deadline comes first, else sets Code to the lookup's.
bool LookupBefore(const TTcpConnection::TLookupCall& Call, const std::string& Name, std::uint32_t& Address,
                  TClock::time_point Deadline, int& Code) {
  struct TResult {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;  // guarded by Mutex, as are Code and Address
    int Code = 0;
    std::uint32_t Address = 0;
  };
  auto result = std::make_shared<TResult>();
  std::thread([result, Call, Name] {
    std::uint32_t found = 0;
    int code;
    try {
      code = LookupNow(Call, Name, found);
    } catch (...) {
      code = net::HostNotFoundCode();
    }
    {
      std::lock_guard lock(result->Mutex);
      result->Code = code;
      result->Address = found;
      result->Finished = true;
    }
    result->Done.notify_all();
  }).detach();
  std::unique_lock lock(result->Mutex);
  if (!result->Done.wait_until(lock, Deadline, [&] { return result->Finished; })) return false;
  Address = result->Address;
  Code = result->Code;
  return true;
}

}  // namespace

bool HostWithoutLookup(std::string_view Host, std::uint32_t& Address) {
  if (EqualsIgnoringAsciiCase(Host, kLocalhost)) {
    Address = kLoopbackAddress;
    return true;
  }
  return net::ParseDottedAddress(Host, Address);
}

bool SingleHostAddress(std::uint32_t Address) {
  constexpr std::uint32_t kMulticastMask = 0xF0000000, kMulticastNetwork = 0xE0000000;  // 224.0.0.0/4
  return Address != 0 && Address != 0xFFFFFFFF && (Address & kMulticastMask) != kMulticastNetwork;
}

bool HostRefused(std::string_view Host) {
  std::uint32_t address = 0;
  if (HostWithoutLookup(Host, address)) return !SingleHostAddress(address);
  return Host.empty() || Host.find('\0') != std::string_view::npos || NumericForm(Host);
}

TTcpConnection::TTcpConnection() = default;

TTcpConnection::~TTcpConnection() = default;  // the socket's destructor closes it, no event

bool TTcpConnection::IsConnected() const { return !Ended() && Socket_ && Socket_->IsOpen(); }

void TTcpConnection::EndConnection(TConnectionEnd Why) {
  if (!Socket_) return;
  TConnectionEnd open = TConnectionEnd::None;
  End_.compare_exchange_strong(open, Why);
  Socket_->Close();
}

void TTcpConnection::FailWith(int Code) {
  EndConnection(net::IsAbortedResetOrShutDown(Code) ? TConnectionEnd::Reset : TConnectionEnd::Failed);
  throw ENetSocketError(Code, net::ErrorText(Code));
}

int TTcpConnection::LifetimeLeft() {
  if (LifetimeLimit <= 0) return 0;
  const int left = MsLeft(ConnectedAt_ + std::chrono::milliseconds(LifetimeLimit));
  if (left == 0) {
    EndConnection(TConnectionEnd::TimeLimit);
    throw ENetConnectionTimeLimit();
  }
  return left;
}

std::string TTcpConnection::ReadAvailable() {
  if (IsConnected()) {
    net::TSocketStream& s = *Socket_;
    // Checked before every wait, so a server that never stops sending is ended too.
    const int lifeLeft = LifetimeLeft();
    const int readTimeout = ReadTimeout.load();
    const bool lifeFirst = lifeLeft > 0 && (readTimeout <= 0 || lifeLeft < readTimeout);
    if (!s.WaitReadable(lifeFirst ? lifeLeft : readTimeout)) {
      // A close from the other thread ends the wait too; only a still open socket timed out.
      if (!s.IsOpen()) throw ENetClosedSocket();
      if (lifeFirst) {
        EndConnection(TConnectionEnd::TimeLimit);
        throw ENetConnectionTimeLimit();
      }
      EndConnection(TConnectionEnd::Silence);
      throw ENetReadTimeout();
    }
    if (!RecvScratch_) RecvScratch_ = std::make_unique<char[]>(kRecvBufferSize);
    net::TIoResult r = s.Receive(RecvScratch_.get(), static_cast<std::size_t>(kRecvBufferSize));
    if (r.Bytes > 0) {
      InputBuffer_.append(RecvScratch_.get(), static_cast<std::size_t>(r.Bytes));
    } else if (!s.IsOpen()) {
      // Our own close woke the receive (it reads as an end or as an error).
      throw ENetClosedSocket();
    } else if (r.Bytes == 0) {
      EndConnection(TConnectionEnd::ClosedByPeer);
    } else {
      FailWith(r.Code);
    }
  }
  return std::exchange(InputBuffer_, std::string());
}

void TTcpConnection::WriteBytes(std::string_view Bytes) {
  if (Bytes.empty()) return;
  // Without a socket object there is no connection to have ended: it was never made or is freed.
  if (Socket_ && Ended()) throw ENetConnClosedGracefully();
  if (!IsConnected()) throw ENetNotConnected();
  net::TSocketStream& s = *Socket_;
  const TClock::time_point writeDeadline = TClock::now() + std::chrono::milliseconds(WriteTimeout);
  while (!Bytes.empty()) {
    const int lifeLeft = LifetimeLeft();
    const int writeLeft = WriteTimeout > 0 ? std::max(MsLeft(writeDeadline), 1) : 0;
    const bool lifeFirst = lifeLeft > 0 && (writeLeft == 0 || lifeLeft < writeLeft);
    net::TIoResult r = s.Send(Bytes.data(), Bytes.size(), lifeFirst ? lifeLeft : writeLeft);
    if (r.TimedOut) {
      if (lifeFirst) {
        EndConnection(TConnectionEnd::TimeLimit);
        throw ENetConnectionTimeLimit();
      }
      EndConnection(TConnectionEnd::SendStalled);
      throw ENetWriteTimeout();
    }
    if (r.Bytes > 0) {
      Bytes.remove_prefix(static_cast<std::size_t>(r.Bytes));
    } else if (!s.IsOpen()) {
      throw ENetClosedSocket();
    } else if (r.Bytes == 0) {
      EndConnection(TConnectionEnd::ClosedByPeer);
      throw ENetConnClosedGracefully();
    } else {
      FailWith(r.Code);
    }
  }
}

void TTcpConnection::SendLine(std::string_view Text) {
  std::string line;
  line.reserve(Text.size() + kLineEnd.size());
  line.append(Text).append(kLineEnd);
  WriteBytes(line);
}

void TTcpConnection::ConnectTo(const std::string& Host, int Port, int TimeLimit) {
  PrepareConnect();
  ConnectPrepared(Host, Port, TimeLimit);
  if (OnConnected) OnConnected(*this);
}

void TTcpConnection::PrepareConnect() {
  if (!Socket_) Socket_ = std::make_unique<net::TSocketStream>();
  InputBuffer_.clear();
  End_.store(TConnectionEnd::None);
  ConnectFailure_ = {};
}

void TTcpConnection::ConnectPrepared(const std::string& Host, int Port, int TimeLimit) {
  // The lookup and the connect share the one limit.
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeLimit);
  // Each failure is recorded where it is met, beside the exception it raises.
  const auto fail = [this](TConnectFailureKind Kind, int Code, const auto& Error) {
    ConnectFailure_ = {Kind, Code};
    throw Error;
  };
  const auto failSystem = [&](int Code) { fail(NetErrorKind(Code), Code, ENetSocketError(Code, net::ErrorText(Code))); };
  const auto hostNotFound = [&](int Code) {
    fail(TConnectFailureKind::HostNotFound, Code, ENetHostNotFound(Code, net::ErrorText(Code)));
  };
  try {
    if (int err = Socket_->Open()) failSystem(err);
    // Closed before the socket was open, the close could not wake the connect to come.
    if (Ended()) fail(TConnectFailureKind::Closed, 0, ENetClosedSocket());
    std::uint32_t address = 0;
    // A resolver would take "0x7f.1" for 127.0.0.1 while "127.1" is refused, and "010" for 8:
    // every number that is not plainly four decimal parts is refused alike, and nothing is looked
    // up; so is an address no single host has, which would dial this computer or many.
    if (HostRefused(Host)) hostNotFound(net::HostNotFoundCode());
    if (!HostWithoutLookup(Host, address)) {
      int err = 0;
      if (TimeLimit <= 0) {
        try {
          err = LookupNow(Lookup, Host, address);
        } catch (...) {
          ConnectFailure_ = {TConnectFailureKind::Other, 0};  // the owner's call failed: no system code
          throw;
        }
      } else if (!LookupBefore(Lookup, Host, address, deadline, err))
        fail(TConnectFailureKind::LookupTimeout, 0, ENetLookupTimeout());
      // A name may stand for such an address too (a hosts file that blocks a name with 0.0.0.0).
      if (err == 0 && !SingleHostAddress(address)) err = net::HostNotFoundCode();
      if (err != 0) hostNotFound(err);
    }
    if (Port <= 0 || Port > kMaxPort) failSystem(net::InvalidArgumentCode());
    int connectLimit = TimeLimit;
    if (TimeLimit > 0) {
      connectLimit = MsLeft(deadline);
      if (connectLimit == 0) fail(TConnectFailureKind::TimedOut, 0, ENetConnectTimeout());
    }
    Socket_->SetFirstWordLimit(FirstWordLimit);
    net::TConnectResult r = Socket_->Connect(address, static_cast<std::uint16_t>(Port), connectLimit);
    if (r.Outcome == net::TConnectOutcome::TimedOut) fail(TConnectFailureKind::TimedOut, 0, ENetConnectTimeout());
    if (r.Outcome == net::TConnectOutcome::Failed) {
      if (TimeLimit > 0) fail(NetErrorKind(r.Code), r.Code, ENetConnectException(r.Code, net::ErrorText(r.Code)));
      failSystem(r.Code);
    }
    // A close from the main thread while the connect ran on the reader's: it is over.
    if (Ended()) fail(TConnectFailureKind::Closed, 0, ENetClosedSocket());
    ConnectedAt_ = TClock::now();
  } catch (...) {
    // No memory left: the one failure not recorded where it was met.
    if (ConnectFailure_.Kind == TConnectFailureKind::None) ConnectFailure_ = {TConnectFailureKind::Other, 0};
    EndConnection(TConnectionEnd::ConnectFailed);
    throw;
  }
}

int TTcpConnection::ConnectAttempts() const { return Socket_ ? Socket_->ConnectAttempts() : 0; }

void TTcpConnection::CloseAndNotify() {
  EndConnection(TConnectionEnd::ClosedByUs);
  if (OnDisconnected) OnDisconnected(*this);
}

void TTcpConnection::ReleaseSocket() { Socket_.reset(); }

void TTcpConnection::ReleaseDescriptor(bool Reset) {
  if (Socket_) Socket_->Release(Reset);
}

void TTcpClient::Connect(int TimeLimit) { ConnectTo(Host, Port, TimeLimit); }

void TTcpClient::OpenConnection(int TimeLimit) {
  if (IsConnected()) throw ENetAlreadyConnected();
  Connect(TimeLimit);
}

void TTcpClient::CloseConnection() {
  CloseAndNotify();
  ReleaseSocket();
}
