// The program entry: command line, banner, summary, the batch run, and the
// exit status.
#pragma once

#include <string>
#include <vector>

#include "console/country.h"
#include "platform/host.h"

namespace calreg {

int program_entry(Host& host, const CountryInfo& country,
                  const std::vector<std::string>& arguments);

}  // namespace calreg
