// The fixture of tests of what the results layouts write into a results
// file: the file in memory, a host that does nothing, and the precisions
// the switches leave by default (3 decimals for absorbances, 5 for
// concentrations).
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "layouts/tabular.h"
#include "support/memory_file.h"
#include "support/results_layouts.h"
#include "support/stub_host.h"

namespace calreg::testing {

class MemoryAnalysisTest : public ::testing::Test {
 protected:
  MemoryAnalysisTest()
      : output_(std::make_unique<MemoryFile>(bytes_)), state_(host_, settings_, country_, output_) {
    settings_.abs_precision = 3;
    settings_.conc_precision = 5;
  }

  // The text written so far, CR LF read as LF.
  std::string text() {
    output_.flush();
    std::string out;
    for (char c : bytes_) {
      if (c != '\r') out += c;
    }
    return out;
  }

  StubHost host_;
  RunSettings settings_;
  CountryInfo country_;
  std::string bytes_;
  TextWriter output_;
  TabularBlock state_;
};

}  // namespace calreg::testing
