// The command-line tests' fixture: `calreg ARGS...` parsed on the test
// host into the settings and the two names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "reading/run_settings.h"
#include "support/exit_status.h"
#include "support/fake_host.h"

namespace calreg::testing {

class ParseTest : public ::testing::Test {
 protected:
  // Parses `calreg ARGS...`; the result of the parser.
  int parse(std::vector<std::string> args) {
    args.insert(args.begin(), "calreg");
    return parse_command_line(host, args, settings, report, output);
  }

  // Parses and expects the run to end; returns the status.
  int parse_to_exit(const std::vector<std::string>& args) {
    return exit_status_of([&] { parse(args); });
  }

  FakeHost host;
  RunSettings settings;
  std::string report;
  std::string output;
};

}  // namespace calreg::testing
