// The run over every report file that the pattern matches, into one
// results file.
#pragma once

#include <string>
#include <vector>

#include "console/country.h"
#include "platform/host.h"
#include "reading/run_settings.h"

namespace calreg {

// Returns 1 when at least one report file was found (and analysed), 0 when
// none was. Ends the run through the fatal routines when the results file
// cannot be opened or written, or would overwrite a report; a refused
// output names the quoting of patterns when `names_may_be_expanded`.
// `arguments` (the program's name first) go into the record of the run.
int run_batch(Host& host, const RunSettings& settings, const CountryInfo& country,
              const std::string& report_pattern, const std::string& output_name,
              bool names_may_be_expanded, const std::vector<std::string>& arguments);

// What a run that found no report says: the pattern and the error text of
// the host's error number.
std::string nothing_found_message(Host& host, const std::string& report_pattern);

}  // namespace calreg
