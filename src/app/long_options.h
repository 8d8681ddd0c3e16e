// The long options, "--" and a word: opt-in additions that leave every
// output as it is when they are not given.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "report/run_settings.h"

namespace calreg {

// Takes a long option other than --help and --version into `settings` and
// returns true; false for an argument that is no long option. Ends the
// run, before anything is created, for an unknown option or an --alpha
// without a valid value.
bool take_long_option(Host& host, std::string_view argument, RunSettings& settings);

// A warning when --alpha was given without anything it acts on.
void warn_if_alpha_unused(Host& host, const RunSettings& settings);

// The short list of the long options that --help adds after the banner.
std::string long_options_help();

}  // namespace calreg
