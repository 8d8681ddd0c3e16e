// Start-up hygiene, as coreutils and OpenBSD do it. A closed descriptor 0,
// 1 or 2 is opened on /dev/null, so that no report, copy or results file
// is ever opened in its place and then written to as the console. SIGPIPE
// and SIGXFSZ are ignored, so that a console reader that goes away, a
// results pipe whose reader stops, or a file-size limit gives a failed
// write, which the run handles, rather than a silent death.
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace calreg {

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) >= 0 || errno != EBADF; }

bool open_on_null(int fd) {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) return false;
  if (null_fd == fd) return true;
  bool moved = dup2(null_fd, fd) == fd;
  close(null_fd);
  return moved;
}

}  // namespace

bool prepare_process() {
  // In order, so that the lowest closed one is filled first.
  for (int fd = 0; fd <= 2; ++fd) {
    if (!is_open(fd) && !open_on_null(fd)) return false;
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  return true;
}

}  // namespace calreg
