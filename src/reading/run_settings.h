// The switches of one run. Filled by the command line, read-only once the
// file names are complete.
#pragma once

#include <cstdint>
#include <string>

namespace calreg {

struct RunSettings {
  std::uint16_t csv_output = 0;   // /C
  std::uint16_t paginate = 0;     // /F, or a printer output
  std::uint16_t page_length = 55; // /L, at least 25
  std::int16_t abs_precision = 0; // /P; 0 becomes 3 after parsing
  std::int16_t conc_precision = 0;  // /P; 0 becomes 5 after parsing
  // Long options, off unless asked for: without them every output stays
  // as it is.
  std::uint16_t statistics = 0;   // --stats
  std::uint16_t plot = 0;         // --plot
  double alpha = 0.05;            // --alpha, 1e-10 <= alpha < 0.5
  bool alpha_given = false;       // whether --alpha was given
  double min_r = 0.995;           // --min-r, 0 < R <= 1
  double max_deviation = 10;      // --max-deviation, percent, 0 < P <= 100
  bool acceptance_given = false;  // whether either was given
  bool min_r_given = false;
  bool max_deviation_given = false;
  // --json[=FILE]: the run as one JSON document; an empty path names it
  // after the results file, "-" is the standard output.
  bool json = false;
  std::string json_path;
  bool long_table = false;        // --long: one comma-separated table
  // --html[=FILE]: the review page; an empty path names it after the
  // results file.
  bool html = false;
  std::string html_path;
};

}  // namespace calreg
