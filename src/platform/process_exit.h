// How the program ends from deep inside: an exception that unwinds to the
// program's top, so that every open stream is flushed and closed on the way
// (the normal exit path), then the exit handlers run.
#pragma once

namespace calreg {

// A fatal error or a finished run: end the process with this status.
struct ProcessExit {
  int status;
};

// A user's break (SIGINT, SIGTERM, SIGHUP), noticed at a host operation.
struct UserBreak {};

}  // namespace calreg
