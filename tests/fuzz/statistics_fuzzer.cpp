// Any bytes as a calibration and its samples, raw float bits included
// (infinities, NaNs, subnormals, the largest floats), at any significance
// level (the option's whole range, or any double at all), with a quantile
// that may throw as a library does, through the fit, the statistics, the
// results rows with their intervals and flags, and the picture. Checked
// for every input:
// - available statistics are finite, with 0 < alpha < 0.5, s(y) > 0,
//   x_d = 2 x_c and limits >= 0; a quantile that throws leaves them
//   unavailable, never the run ended;
// - the confidence level's text is short;
// - every interval written is a finite number >= 0, for a finite result;
// - a result that is not finite is flagged only for its reading or line,
//   and a finite one at or below x_c is ND;
// - every LF of the results follows a CR;
// - the picture is one whole document, no attribute holds "nan" or "inf",
//   and no title holds markup.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/math/policies/error_handling.hpp>

#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "console/country.h"
#include "layouts/fixed_text.h"
#include "layouts/plot.h"
#include "layouts/tabular.h"
#include "platform/text_streams.h"
#include "support/memory_file.h"
#include "support/results_layouts.h"
#include "support/stub_host.h"

namespace {

// Aborting is what makes the fuzzer record the input as a finding; a plain return would let it
// pass.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Reads past the end give zeros, so a short input still fills whatever is asked for; loops that
// read on must therefore test done().
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  // Four bytes, high byte first. An odd pattern gives 0 to 65.535 and ignores the top byte: 00 05
  // DC 01 yields 0x05DC = 1500, so 1.5. An even one is taken as raw float bits: 7F 80 00 00 is
  // infinity.
  float number() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    // Half the time a plain decimal-like value, so that fits succeed.
    if (bits & 1u) return static_cast<float>(bits >> 8 & 0xFFFF) / 1000.0f;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool done() const { return at >= size; }
};

// The significance level: half the time in the option's range, log-scaled
// from 1e-10 to just below 0.5; else any double's bits.
double alpha_of(Input& input) {
  const std::uint8_t kind = input.byte();
  if (!(kind & 0x80)) {
    double alpha = 1e-10 * std::pow(0.5 / 1e-10, (kind & 0x7F) / 127.0);
    return alpha < 0.5 ? alpha : std::nextafter(0.5, 0.0);
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | input.byte();
  double alpha;
  std::memcpy(&alpha, &bits, sizeof alpha);
  return alpha;
}

// The quantile the statistics take, now and then one that fails as the
// library's may.
int failing_quantile = 0;
double fuzz_quantile(double freedom, double upper) {
  switch (failing_quantile) {
    case 1: throw std::overflow_error("Overflow Error");
    case 2: throw boost::math::evaluation_error("Evaluation Error");
    case 3: throw std::domain_error("Domain Error");
    default: return calreg::student_t_upper_quantile(freedom, upper);
  }
}

void check_statistics(const calreg::CalibrationStatistics& s) {
  if (failing_quantile != 0)
    check(s.gap != calreg::StatisticsGap::none, "a failing quantile leaves no statistics");
  if (!s.available()) return;
  check(s.alpha > 0 && s.alpha < 0.5, "statistics only inside the range of alpha");
  const double values[] = {s.s_y, s.s_x0, s.v_x0, s.x_c, s.x_d, s.t1, s.t2};
  for (double v : values) check(std::isfinite(v), "available statistics are finite");
  check(s.s_y > 0, "available statistics have scatter");
  check(s.x_c >= 0 && s.x_d == 2 * s.x_c, "x_d is twice x_c, both >= 0");
  if (s.x_q_found) check(std::isfinite(s.x_q) && s.x_q > 0, "x_q finite and > 0");
  check(calreg::confidence_percent(s.alpha).size() <= 12, "confidence level text is short");
}

void check_sample(const calreg::TabularBlock& state, float concentration,
                  calreg::ReadingKind kind, const std::optional<double>& u) {
  using calreg::SampleFlag;
  const calreg::CalibrationStatistics& s = state.statistics;
  SampleFlag flag = calreg::sample_flag(s, state.line_fitted,
                                        calreg::top_concentration(state.table), concentration,
                                        kind);
  if (u) check(std::isfinite(*u) && *u >= 0, "interval finite and >= 0");
  if (!std::isfinite(concentration)) {
    check(!u, "no interval for a result that is not finite");
    check(flag == SampleFlag::none || flag == SampleFlag::no_reading ||
              flag == SampleFlag::comma || flag == SampleFlag::no_line,
          "a result that is not finite has only the flags of its reading or line");
  } else if (s.available() && state.line_fitted && kind == calreg::ReadingKind::number &&
             concentration <= s.x_c && !(concentration > calreg::top_concentration(state.table))) {
    check(flag == SampleFlag::not_detected, "a result at or below x_c is ND");
  }
}

void check_picture(const std::string& svg) {
  const std::string end = "</svg>\n";
  // The size test comes first because the unsigned subtraction would wrap on a text shorter than
  // the closing tag.
  check(svg.size() > end.size() && svg.compare(svg.size() - end.size(), end.size(), end) == 0,
        "picture ends its document");
  for (std::size_t at = svg.find("=\""); at != std::string::npos; at = svg.find("=\"", at + 1)) {
    std::size_t close = svg.find('"', at + 2);
    check(close != std::string::npos, "attribute closed");
    // The value starts after the two characters found at `at`: in x="12" the equals sign is at 1
    // and the closing quote at 5, so two characters are taken from 3.
    std::string value = svg.substr(at + 2, close - at - 2);
    // This is a plain substring search, so an attribute word such as "info" would trip it too.
    check(value.find("nan") == std::string::npos && value.find("inf") == std::string::npos,
          "picture's coordinates are finite");
    at = close;
  }
  for (std::size_t at = svg.find("<title>"); at != std::string::npos;
       at = svg.find("<title>", at + 1)) {
    std::size_t close = svg.find("</title>", at);
    check(close != std::string::npos, "title closed");
    // The opening tag is 7 characters long, so the first '<' after it must be the one of the
    // closing tag.
    check(svg.find('<', at + 7) == close, "title holds no markup");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Input input{data, size};
  calreg::RunSettings settings;
  const std::uint8_t mode = input.byte();
  settings.csv_output = mode & 1;
  settings.paginate = (mode >> 1) & 1;
  settings.page_length = 25;
  settings.abs_precision = static_cast<std::int16_t>(1 + (mode >> 2) % 8);
  settings.conc_precision = static_cast<std::int16_t>(1 + (mode >> 5) % 8);
  settings.statistics = 1;
  settings.plot = 1;
  settings.alpha = alpha_of(input);

  calreg::testing::StubHost host;
  calreg::CountryInfo country;
  std::string bytes;
  calreg::TextWriter output(std::make_unique<calreg::testing::MemoryFile>(bytes));
  calreg::TabularBlock state(host, settings, country, output);
  calreg::PlotPoints points;
  state.report_path = "C:\\WORK\\R.TXT";

  calreg::write_report_heading(state);
  // The count of points; the rest of its byte picks the quantile.
  const std::uint8_t count_byte = input.byte();
  const int count = count_byte % 6;
  const int quantile_kind = count_byte / 6 % 8;
  failing_quantile = quantile_kind < 5 ? 0 : quantile_kind - 4;
  calreg::CalibrationTable& table = state.table;
  table.point_count = 0;
  for (int i = 0; i < count; ++i) {
    float x = input.number();
    float y = i == 0 ? 0.0f : input.number();
    table.points[i] = {x, y};
    calreg::write_standard_row(state, i == 0 ? "BLANK     " : "STANDARD 1", y, x);
    points.add_standard(i, i == 0 ? "BLANK     " : "STANDARD 1", y, x, false);
    ++table.point_count;
  }
  calreg::CalibrationFit& fit = state.fit;
  state.line_fitted = calreg::fit_calibration(fit.intercept, fit.slope, fit.correlation, table,
                                              table.point_count) != 0;
  calreg::write_equation_line(state);
  state.statistics = calreg::calibration_statistics(table, state.line_fitted, mode == 0xFF,
                                                    settings.alpha, fuzz_quantile);
  check_statistics(state.statistics);
  calreg::write_statistics_block(state);
  calreg::write_sample_heading(state);
  for (int i = 0; i < 2000 && !input.done(); ++i) {
    float absorbance = input.number();
    auto kind = static_cast<calreg::ReadingKind>(input.byte() % 5);
    float concentration = calreg::sample_concentration(absorbance, fit);
    check_sample(state, concentration, kind,
                 calreg::sample_uncertainty(state.statistics, state.line_fitted, kind,
                                            absorbance, concentration));
    calreg::write_sample_row(state, "S-1         ", absorbance, concentration, kind);
    const calreg::SampleFlag flag =
        points.takes_more() ? calreg::sample_flag(state.statistics, state.line_fitted,
                                                  calreg::top_concentration(table),
                                                  concentration, kind)
                            : calreg::SampleFlag::none;
    points.add_sample("S-1         ", absorbance, concentration, kind, flag);
  }
  calreg::write_report_end(state);
  check(output.close(), "results written");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') check(i > 0 && bytes[i - 1] == '\r', "results LF after CR");
  }

  std::string svg;
  calreg::testing::MemoryFile picture(svg);
  calreg::PlotHeading heading{"R.TXT", "B<1>", "01/02/03", settings.abs_precision,
                              settings.conc_precision};
  check(calreg::write_plot(picture, points, fit, state.line_fitted, state.statistics, heading),
        "picture written");
  check_picture(svg);
  return 0;
}
