// What the process makes sure of before anything else runs: the three
// standard descriptors are open; writing where nobody reads, or beyond the
// file-size limit, is an error a write reports instead of a signal that
// ends the run; and running out of memory can still be told.
#pragma once

namespace calreg {

enum class StartResult {
  ready,
  // A closed standard descriptor cannot be opened on /dev/null: the run
  // must not go on, since a file it opens could take its place.
  no_standard_descriptors,
  no_memory,  // told on the error stream already
};

StartResult prepare_process();

}  // namespace calreg
