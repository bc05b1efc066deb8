// The socket calls the player emulator and the test peers share: one spelling of each call
// over POSIX sockets and Winsock, for IPv4 on loopback. No state of its own beyond Winsock's
// start-up; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace sock {

#ifdef _WIN32
using TSocket = SOCKET;
inline constexpr TSocket kNoSocket = INVALID_SOCKET;
#else
using TSocket = int;
inline constexpr TSocket kNoSocket = -1;
#endif

// Winsock's start-up, once for the process, cleaned up at its exit: 0, or the error code of
// the one start-up (which then stays the answer). Always 0 on POSIX.
int StartSockets();

// The error of the last failed call on this thread, and its text.
int LastError();
std::string ErrorText(int Code);
// Whether Code only says that a non-blocking call would have waited (or was interrupted).
bool WouldBlock(int Code);
// Whether Code says that the other side reset the connection.
bool IsReset(int Code);

// Address:Port, when Address is a dotted IPv4 address in 127.0.0.0/8; throws
// std::runtime_error otherwise ("loopback addresses only", "bad address ...").
sockaddr_in LoopbackAddress(const std::string& Address, int Port);
// The address a socket is bound to; sin_family is 0 when it cannot be read.
sockaddr_in LocalAddress(TSocket S);

// A socket listening on exactly At; kNoSocket when that fails, LastError() telling why.
// ReuseAddress: SO_REUSEADDR first, so a restarted run need not wait out the last one's
// TIME_WAIT.
TSocket Listen(const sockaddr_in& At, int Backlog, bool ReuseAddress);
// Waits at most Ms for a connection on Listener and accepts it; kNoSocket when none came.
TSocket Accept(TSocket Listener, int Ms);
// A blocking connect to To; kNoSocket when it fails.
TSocket Dial(const sockaddr_in& To);

void SetNonBlocking(TSocket S, bool On = true);
void SetOption(TSocket S, int Level, int Name, int Value);

// poll() on one socket: the events that occurred (an error or hang-up among them), 0 when none
// did within Ms.
short Poll(TSocket S, short Events, int Ms);
// Whether a recv would not wait (data, the end of the stream, or an error), after waiting at
// most Ms for it.
bool WaitReadable(TSocket S, int Ms);
// Whether the socket takes a send (or a connect completed), after waiting at most Ms.
bool WaitWritable(TSocket S, int Ms);

// One send and one recv, as the system's calls return them. Every send goes with MSG_NOSIGNAL
// where there is one: an other side that closed first fails the send instead of ending the
// program with SIGPIPE.
long long Send(TSocket S, std::string_view Bytes);
long long Receive(TSocket S, char* Buffer, std::size_t Size);
// Sends every byte on a blocking socket; false when a send fails.
bool SendAll(TSocket S, std::string_view Bytes);

// Our side's end of the stream (FIN); the socket still reads.
void ShutdownSend(TSocket S);
void Close(TSocket S);
// Closes with RST instead of FIN (linger on, with a zero time).
void ResetAndClose(TSocket S);

}  // namespace sock
