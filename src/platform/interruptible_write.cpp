// The write loop under the results file, the copies and the console.
#include "platform/interruptible_write.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace calreg {

volatile std::sig_atomic_t g_break_signals = 0;

namespace {

bool break_arrived(const std::sig_atomic_t* breaks_seen) {
  return breaks_seen != nullptr && g_break_signals != *breaks_seen;
}

// Waits until `fd` takes bytes again: 0, EINTR for a break, or the error
// number. The break signals are held back from the last look at the count
// until ppoll lets them in, so one that arrives in between still ends the
// wait.
int wait_writable(int fd, const std::sig_atomic_t* breaks_seen) {
  sigset_t breaks, previous;
  sigemptyset(&breaks);
  for (int signal : kBreakSignals) sigaddset(&breaks, signal);
  if (sigprocmask(SIG_BLOCK, &breaks, &previous) != 0) return errno;
  int result = 0;
  if (break_arrived(breaks_seen)) {
    result = EINTR;
  } else {
    pollfd wanted{fd, POLLOUT, 0};
    if (ppoll(&wanted, 1, nullptr, &previous) < 0 && errno != EINTR) result = errno;
    if (result == 0 && break_arrived(breaks_seen)) result = EINTR;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

}  // namespace

int write_all(int fd, const void* data, std::size_t size,
              const std::sig_atomic_t* breaks_seen) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) error = wait_writable(fd, breaks_seen);
      else if (error == EINTR) error = break_arrived(breaks_seen) ? EINTR : 0;
      if (error != 0) return error;
      continue;
    }
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    // A write cut short by a signal: the rest would wait again.
    if (size > 0 && break_arrived(breaks_seen)) return EINTR;
  }
  return 0;
}

}  // namespace calreg
