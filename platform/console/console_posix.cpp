// The console's ties on POSIX systems: write(2) on descriptors 1 and 2, the null device for a
// missing standard descriptor, and a thread that takes SIGINT and SIGTERM with sigwait.
#include "platform/console/console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/encoding/unicode.h"

namespace console {

namespace {

sigset_t Interrupts() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// SIGINT and SIGTERM are blocked in every thread (the mask is inherited) and taken here, so that
// the program hears of them as a call on an ordinary thread rather than inside a signal handler.
void WaitForInterrupts(sigset_t Signals, void (*OnInterrupt)(bool Terminate)) {
  for (;;) {
    int signal = 0;
    if (sigwait(&Signals, &signal) != 0) continue;
    OnInterrupt(signal != SIGINT);
  }
}

}  // namespace

TWritten Write(TStream Stream, std::u16string_view Text) {
  const std::string bytes = Utf8(Text);
  const int fd = Stream == TStream::Errors ? STDERR_FILENO : STDOUT_FILENO;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // SIGPIPE is ignored: a reader that went away is EPIPE.
      return n < 0 && errno == EPIPE ? TWritten::ReaderGone : TWritten::Failed;
    }
  }
  return TWritten::Yes;
}

void PrepareProcess() {
  // A descriptor 0, 1 or 2 that the caller left closed would be taken by the first file or
  // socket the program opens, and its lines would go there: each is opened on the null device.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
  // A reader that went away makes a write fail, not the program end.
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t interrupts = Interrupts();
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
}

void TakeInterrupts(void (*OnInterrupt)(bool Terminate)) {
  std::thread(WaitForInterrupts, Interrupts(), OnInterrupt).detach();
}

bool ReaderGone(TStream Stream) {
  // A pipe's writing end reports an error once nobody can read it.
  pollfd p{Stream == TStream::Out ? 1 : 2, 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

void RunEnded() {}

}  // namespace console
