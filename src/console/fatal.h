// The two ways any part of the program ends the run on a fatal condition:
// a message (or a file name and the system's error text) on the error
// stream, then the normal exit path with status 1.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace calreg {

// Writes "\n\a<message>\n" to the error stream; throws ProcessExit{1}.
[[noreturn]] void fatal_error(Host& host, std::string_view message);
// Writes "\n\a<name>: <error text>\n" for the host's current error number.
[[noreturn]] void fatal_file_error(Host& host, std::string_view name);
// The same message only, for a failure told while another already ends
// the run.
void write_file_error(Host& host, std::string_view name);
// Writes "\n\aNot enough memory!\n" without asking for memory itself.
[[noreturn]] void fatal_out_of_memory(Host& host);

// The message of the fatal error that ends the run, without its bell and
// line ends, for a record of how the run ended; empty when none was told.
std::string_view fatal_message();
// Forgets it: a new run begins.
void forget_fatal_message();

}  // namespace calreg
