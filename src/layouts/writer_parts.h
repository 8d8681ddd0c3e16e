// What the rows of the results and the statistics block share: C text,
// quoted fields, the digits of a statistic, and the page's line count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reading/analysis_state.h"

namespace calreg::writer_parts {

// A text as "%s" writes it: up to its first NUL.
inline std::string_view c_text(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Spreadsheets read a doubled quote inside a quoted field as one quote.
void append_quoted(std::string& out, std::string_view text);

// A statistic or interval at `precision` decimals, or with as many more as
// show three significant digits: a nonzero value never reads as 0. Beyond
// the decimals a field can hold, in scientific notation.
char* write_significant_field(char* out, double value, int width, int precision);

// The sample columns a statistics block begins anew: those kept so far
// belong to another calibration.
void forget_kept_columns();

inline void count_lines(AnalysisState& state, int lines) {
  state.page.line_count = static_cast<std::uint16_t>(state.page.line_count + lines);
}

}  // namespace calreg::writer_parts
