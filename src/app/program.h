// The whole process on a host: the start-up hooks in their order, the
// entry, and the normal exit path for every way the run ends.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace calreg {

// Returns the process's exit status.
int run_program(Host& host, const std::vector<std::string>& arguments);

}  // namespace calreg
