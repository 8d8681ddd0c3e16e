// The two file names of a run made complete: default extensions, the
// output derived from the report's name, printer outputs, and both names
// in full upper-case form.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "reading/run_settings.h"

namespace calreg {

// Returns 1 when both names are ready, 0 when there is no report-file name
// (after writing "Required filename is missing."). Ends the run through
// fatal_error when the output name holds a wildcard.
int complete_file_names(Host& host, RunSettings& settings,
                        std::string& report_pattern, std::string& output_name);

// 1 when the name part is LPT1, LPT2, LPT3 or PRN, in any case.
int is_printer_name(std::string_view name);

// Rewrites `path` in its full upper-case form (a directory named in full
// becomes the pattern of all its files); returns it.
std::string& qualify_path(Host& host, std::string& path);

// The directory part of a DOS or host path, with its last separator (or
// its drive, "C:"); empty for a bare name.
std::string directory_of(const std::string& path);

}  // namespace calreg
