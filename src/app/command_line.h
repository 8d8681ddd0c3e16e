// The command line: switches into RunSettings, the two file-name
// arguments into their buffers; the usage text, the banner and the
// settings summary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "reading/run_settings.h"

namespace calreg {

// How the file names were given, for the hints after a failure.
struct GivenNames {
  std::string report_argument;  // the report-file argument as typed
  std::string output_argument;  // the output-file argument as typed
  int count = 0;                // file-name arguments, the ignored ones too
  bool output_named = false;    // the second one has a name part of its own
};

// Element 0 of `arguments` is the program's own path and is not looked at.
// Returns 1 when both names are ready, 0 when no report-file name was given
// (the message has been written). Ends the run itself for the usage text,
// --help, --version, a name too long, or a wildcard in the output name.
// `given`, if there, learns how the names were given.
int parse_command_line(Host& host, const std::vector<std::string>& arguments,
                       RunSettings& settings, std::string& report_pattern,
                       std::string& output_name, GivenNames* given = nullptr);

// 1 when the argument's first two characters are "/" or "-" and `letter`,
// without regard to case.
int is_switch(std::string_view argument, char letter);

// Reads an optional "+" and decimal digits from `position`; returns the
// value (held at `limit`), and sets `position` to the first character not
// read. No digit: 0, and `position` unchanged.
unsigned read_switch_number(std::string_view argument, std::size_t& position,
                            unsigned limit);

// Writes the usage text and the banner to the output stream; ends the run
// with status 1.
[[noreturn]] void show_usage(Host& host);

// The two banner lines, each ended by a line feed.
std::string banner();

void write_settings_summary(Host& host, const RunSettings& settings);

}  // namespace calreg
