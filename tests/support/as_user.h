// Runs the real binary as the ordinary user nobody, for the tests whose
// point is a permission: the tests themselves run as root, for whom most
// permission bits mean nothing.
#pragma once

#include <string>

#include "support/run_binary.h"

namespace calreg::testing {

// Whether the tests can drop to nobody here (root, and setpriv present).
bool can_run_as_nobody();

// The run as nobody (with no supplementary groups); `shell_setup` runs in
// a shell first (such as "umask 0777"). The directory must be open to
// nobody: see open_to_everyone.
RunResult run_calreg_as_nobody(RunOptions options, const std::string& shell_setup = "");

// Makes a directory, and what it holds, readable and writable by everyone.
void open_to_everyone(const std::string& directory);

// Gives a file or directory to nobody.
void give_to_nobody(const std::string& path);

}  // namespace calreg::testing
