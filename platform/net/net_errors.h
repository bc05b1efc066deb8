// The TCP client's exceptions, each with its fixed message. Raised on whichever thread runs the
// failing operation; none of these texts is ever shown to the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class ENetException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends a loop without being an error worth telling anyone about.
class ENetSilentException : public ENetException {
 public:
  using ENetException::ENetException;
};

class ENetAlreadyConnected : public ENetException {
 public:
  ENetAlreadyConnected() : ENetException("Already connected.") {}
};

class ENetConnectTimeout : public ENetException {
 public:
  ENetConnectTimeout() : ENetException("Connect timed out.") {}
};

// "Socket Error # <code>" CR LF "<system text>".
std::string SocketErrorMessage(int Code, const std::string& Text);

// A bounded connect attempt that failed before its limit; carries the attempt's message.
class ENetConnectException : public ENetException {
 public:
  ENetConnectException(int Code, const std::string& Text)
      : ENetException(SocketErrorMessage(Code, Text)), ErrorCode(Code) {}
  int ErrorCode;
};

class ENetSocketError : public ENetException {
 public:
  ENetSocketError(int Code, const std::string& Text)
      : ENetException(SocketErrorMessage(Code, Text)), ErrorCode(Code) {}
  int ErrorCode;
};

// The host text names no address: the lookup failed, or digits and dots that are no dotted IPv4
// address (those are never looked up).
class ENetHostNotFound : public ENetSocketError {
 public:
  using ENetSocketError::ENetSocketError;
};

// What a failed connect met, as the one who tried to connect reads it.
enum class TConnectFailureKind : std::uint8_t {
  None,                // nothing failed: connected, or no connect made since the last began
  HostNotFound,        // the host text names no address: a form refused unread, or a failed lookup
  LookupTimeout,       // the lookup gave no answer within the connect's limit
  TimedOut,            // nothing answered within the connect's limit or the system's own
  Refused,             // the host answered: nothing listens on that port
  NetworkUnreachable,  // no route to that network from here
  HostUnreachable,     // the network is reachable, the host is not
  AccessDenied,        // a local firewall or policy forbade the connect
  NoResources,         // out of sockets, buffers or threads
  Closed,              // our own close ended the attempt
  Other,               // any other error
};

// What a system error code means for a connect: TimedOut up to NoResources, else Other. Any
// thread; per platform (socket_posix.cpp, socket_winsock.cpp).
TConnectFailureKind NetErrorKind(int Code);

class ENetConnClosedGracefully : public ENetSilentException {
 public:
  ENetConnClosedGracefully() : ENetSilentException("Connection Closed Gracefully.") {}
};

class ENetNotConnected : public ENetException {
 public:
  ENetNotConnected() : ENetException("Not Connected") {}
};

class ENetReadTimeout : public ENetException {
 public:
  ENetReadTimeout() : ENetException("Read Timeout") {}
};

// A write whose peer took nothing for WriteTimeout ms: it stopped reading.
class ENetWriteTimeout : public ENetException {
 public:
  ENetWriteTimeout() : ENetException("Write Timeout") {}
};

// The connection outlived its TimeLimit: a read or write that would wait past it ends it.
class ENetConnectionTimeLimit : public ENetException {
 public:
  ENetConnectionTimeLimit() : ENetException("Connection time limit reached.") {}
};

// The host name's lookup gave no answer within the connect's time limit.
class ENetLookupTimeout : public ENetException {
 public:
  ENetLookupTimeout() : ENetException("Host lookup timed out.") {}
};

class ENetClosedSocket : public ENetException {
 public:
  ENetClosedSocket() : ENetException("Disconnected.") {}
};

inline std::string SocketErrorMessage(int Code, const std::string& Text) {
  return "Socket Error # " + std::to_string(Code) + "\r\n" + Text;
}
