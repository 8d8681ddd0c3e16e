// Start-up hygiene, as coreutils and OpenBSD do it. A closed descriptor 0,
// 1 or 2 is opened on /dev/null, so that no report, copy or results file
// is ever opened in its place and then written to as the console. SIGPIPE
// and SIGXFSZ are ignored, so that a console reader that goes away, a
// results pipe whose reader stops, or a file-size limit gives a failed
// write, which the run handles, rather than a silent death. A little
// memory is held back, so that running out can still be told.
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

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

// Enough for the exception, the message and the exit path's file work.
constexpr std::size_t kMemoryReserve = 256 * 1024;
void* g_memory_reserve = nullptr;

// The first allocation that fails gives the reserve back and fails for
// good: the bad_alloc it throws, and everything the run does to end in
// order, then find memory.
void give_back_reserve() {
  std::set_new_handler(nullptr);
  std::free(g_memory_reserve);
  g_memory_reserve = nullptr;
  throw std::bad_alloc();
}

bool hold_back_memory() {
  g_memory_reserve = std::malloc(kMemoryReserve);
  if (g_memory_reserve == nullptr) return false;
  std::set_new_handler(give_back_reserve);
  return true;
}

}  // namespace

StartResult prepare_process() {
  // In order, so that the lowest closed one is filled first.
  for (int fd = 0; fd <= 2; ++fd) {
    if (!is_open(fd) && !open_on_null(fd)) return StartResult::no_standard_descriptors;
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (!hold_back_memory()) {
    // Before the host exists: the message the run would give.
    static const char kMessage[] = "\n\aNot enough memory!\n";
    ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    return StartResult::no_memory;
  }
  return StartResult::ready;
}

}  // namespace calreg
