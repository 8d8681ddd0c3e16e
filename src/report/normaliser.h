// The cleaned working copy of a report: control characters and bytes
// outside ASCII dropped, a CR put before every LF that lacks one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace calreg {

// The first free temporary name in TMP, TEMP or the current directory, or
// nothing.
std::optional<std::string> find_temporary_name(Host& host);

// Whether a name (its last component) has the form of a temporary copy,
// CALRE, a number and ".$$$": this run's or another's, never a report.
bool is_temporary_copy_name(std::string_view name);

// Copies the report into a new temporary file and returns its name; nothing
// when no temporary name can be had. Ends the run through the fatal
// routines when the report or the copy cannot be opened (or written).
std::optional<std::string> normalise_report(Host& host, std::string_view report_path);

// The same, handing over the copy still open and rewound, to be read back
// through the descriptor that wrote it. The name is then only for removing
// the copy and for messages.
std::optional<std::string> normalise_report(Host& host, std::string_view report_path,
                                            std::unique_ptr<File>& copy);

}  // namespace calreg
