// Writing a whole buffer to a descriptor. A write that has to wait (a full
// pipe, a stalled printer, a slow terminal) can be ended by a user's break;
// a non-blocking descriptor that is full is waited for, not given up.
#pragma once

#include <csignal>
#include <cstddef>

namespace calreg {

// The signals that stand for a user's break.
inline constexpr int kBreakSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// How many break signals have arrived in the whole run; the break handler
// counts them. A write remembers the count it began with, so that it can
// tell a break that arrived while it waited.
extern volatile std::sig_atomic_t g_break_signals;

// Writes every byte, retrying interrupted and partial writes and waiting
// (poll) while a non-blocking descriptor is full. Returns 0 or the error
// number. With `breaks_seen`, a wait or a cut-short write after which the
// break count differs from it ends the write with EINTR; without it, the
// write is finished whatever arrives (a regular file never waits long).
int write_all(int fd, const void* data, std::size_t size,
              const std::sig_atomic_t* breaks_seen);

}  // namespace calreg
