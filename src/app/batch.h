// The run over every report file that the pattern matches, into one
// results file.
#pragma once

#include <string>

#include "console/country.h"
#include "platform/host.h"
#include "report/run_settings.h"

namespace calreg {

// Returns 1 when at least one report file was found (and analysed), 0 when
// none was. Ends the run through the fatal routines when the results file
// cannot be opened or written, or would overwrite a report.
int run_batch(Host& host, const RunSettings& settings, const CountryInfo& country,
              const std::string& report_pattern, const std::string& output_name);

// Whether the file holds a report: a line that begins with "SAMPLE" in its
// first 64 KiB, as the reader would see them.
bool holds_report(Host& host, const std::string& name);

}  // namespace calreg
