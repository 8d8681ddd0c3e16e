// What the process makes sure of before anything else runs: the three
// standard descriptors are open, and writing where nobody reads, or beyond
// the file-size limit, is an error a write reports instead of a signal that
// ends the run.
#pragma once

namespace calreg {

// False when a closed standard descriptor cannot be opened on /dev/null;
// the run must not go on then, since a file it opens could take its place.
bool prepare_process();

}  // namespace calreg
