// The long options, "--" and a word: opt-in additions that leave every
// output as it is when they are not given.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "reading/run_settings.h"

namespace calreg {

// Takes a long option other than --help and --version into `settings` and
// returns true; false for an argument that is no long option. Ends the
// run, before anything is created, for an unknown option or an --alpha,
// --min-r or --max-deviation without a valid value.
bool take_long_option(Host& host, std::string_view argument, RunSettings& settings);

// A warning when --alpha was given without anything it acts on.
void warn_if_alpha_unused(Host& host, const RunSettings& settings);

// A warning when --min-r or --max-deviation was given without --stats.
void warn_if_acceptance_unused(Host& host, const RunSettings& settings);
// --long has no pages: a /F given with it is told to have no effect, and
// dropped.
void settle_long_table(Host& host, RunSettings& settings);

// The short list of the long options that --help adds to the usage.
std::string long_options_help();

// The long option an argument spells with one dash, in any case (-stats,
// -Plot, -alpha=0.01, -help, -version): "--stats" and so on, an --alpha
// with its value as given; empty for any other argument.
std::string long_option_meant(std::string_view argument);

// "Did you mean --stats?" on the error stream, for such an argument.
void write_long_option_hint(Host& host, std::string_view argument);

}  // namespace calreg
