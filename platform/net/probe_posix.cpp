// TProbeSystem over POSIX: non-blocking sockets, one poll() over all of them and a pipe that
// Wake writes to. The prober's thread, but for Wake.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/net_errors.h"
#include "platform/net/probe_system.h"
#include "platform/net/socket.h"

namespace net {
namespace {

// Descriptors kept free for everything else beside those the process holds when the search
// starts: the toolkit's wake-ups and pipes, a file the program opens, the session after it.
constexpr rlim_t kOtherDescriptors = 64;

// The descriptors this process holds now; where /proc does not tell, a guess for a window's.
std::size_t OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return kOtherDescriptors;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count > 0 ? count - 1 : 0;  // not the listing's own
}

bool OutOfSockets(int Code) { return Code == EMFILE || Code == ENFILE || Code == ENOBUFS || Code == ENOMEM; }

}  // namespace

TProbeSystem::TProbeSystem() {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) throw ENetSocketError(errno, ErrorText(errno));
  WakeRead_ = ends[0];
  WakeWrite_ = ends[1];
}

TProbeSystem::~TProbeSystem() {
  ::close(int(WakeRead_));
  ::close(int(WakeWrite_));
}

std::size_t TProbeSystem::Reserve(std::size_t Count) {
  // The usual soft limit of 1024 descriptors is below four networks' sockets and the rest; the
  // hard limit is the system's word on what this process may hold. Whatever it is, the window's
  // toolkit needs descriptors of its own while the search runs (GLib aborts without them).
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return Count;
  const rlim_t taken = rlim_t(OpenDescriptors()) + kOtherDescriptors;
  const rlim_t wanted = rlim_t(Count) + taken;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return Count;
  return limit.rlim_cur > taken ? std::size_t(limit.rlim_cur - taken) : 0;
}

TStartOutcome TProbeSystem::StartConnect(std::uint32_t Address, std::uint16_t Port, TProbeHandle& Handle) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return OutOfSockets(errno) ? TStartOutcome::NoRoom : TStartOutcome::Failed;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Port);
  a.sin_addr.s_addr = htonl(Address);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    const bool noRoom = errno == EAGAIN || OutOfSockets(errno);  // no local port or buffer left
    ::close(fd);
    return noRoom ? TStartOutcome::NoRoom : TStartOutcome::Failed;
  }
  Handle = fd;
  return TStartOutcome::Started;
}

int TProbeSystem::ConnectError(TProbeHandle Handle) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(int(Handle), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

std::ptrdiff_t TProbeSystem::Receive(TProbeHandle Handle, char* Buffer, std::size_t Size) {
  for (;;) {
    const ssize_t got = ::recv(int(Handle), Buffer, Size, 0);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : 0;
  }
}

void TProbeSystem::Send(TProbeHandle Handle, std::string_view Bytes) {
  // A peer gone meanwhile must not end the program: no SIGPIPE.
  (void)::send(int(Handle), Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
}

void TProbeSystem::Close(TProbeHandle Handle) { ::close(int(Handle)); }

bool TProbeSystem::Wait(std::vector<TProbeWait>& Waits, int TimeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(Waits.size() + 1);
  fds.push_back({int(WakeRead_), POLLIN, 0});
  for (const TProbeWait& w : Waits) fds.push_back({int(w.Handle), short(w.ForConnect ? POLLOUT : POLLIN), 0});
  int ready;
  do ready = ::poll(fds.data(), nfds_t(fds.size()), TimeoutMs);
  while (ready < 0 && errno == EINTR);
  if (ready < 0 || fds[0].revents) return false;
  for (std::size_t i = 0; i < Waits.size(); ++i) Waits[i].Ready = fds[i + 1].revents != 0;
  return true;
}

void TProbeSystem::Wake() {
  const char byte = 1;
  (void)!::write(int(WakeWrite_), &byte, 1);
}

}  // namespace net
