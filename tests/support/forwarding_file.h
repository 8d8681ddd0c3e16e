// The tests' staged faults derive from the host's forwarding file.
#pragma once

#include "platform/forwarding_file.h"

namespace calreg::testing {

using calreg::ForwardingFile;

}  // namespace calreg::testing
