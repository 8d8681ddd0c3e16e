// The picture of one report's calibration: an SVG document with the
// calibration points, the fitted line, the prediction band and the limits
// when the statistics are available, and the samples, each point with a
// title a browser shows. The points are gathered as the report's records
// are told, in fixed memory; the document is written once the report is
// done.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "platform/host.h"
#include "reading/fields.h"

namespace calreg {

inline constexpr std::size_t kMaxPlottedSamples = 1000;

// How every picture begins: the mark by which a later run knows a file at
// a picture's name for one it may replace.
inline constexpr std::string_view kPictureOpening =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<!-- Calibration picture written by CALREG -->\n";

struct PlotPoint {
  char name[13] = {};  // as read, trailing blanks and line end dropped
  // A standard's field without a usable number stays non-finite here and
  // is drawn at 0.
  float absorbance = 0;
  float concentration = 0;
  SampleFlag flag = SampleFlag::none;
  bool unread = false;  // a standard without a usable reading: drawn hollow
};

class PlotPoints {
 public:
  PlotPoints();

  // Forgets the previous report's points.
  void clear();
  // The calibration point at `index` (0 the BLANK).
  void add_standard(int index, std::string_view name, float absorbance, float concentration,
                    bool unread);
  // The next sample row: kept when it has a reading, a finite
  // concentration, no flag that says it has none (COMMA, NOCAL, NOREAD),
  // and fewer than kMaxPlottedSamples are kept, else only counted.
  void add_sample(std::string_view name, float absorbance, float concentration,
                  ReadingKind kind, SampleFlag flag) {
    // Past the samples drawn, only a count: the common case of a long table.
    if (samples_.size() >= kMaxPlottedSamples && drawable(absorbance, concentration, kind)) {
      ++not_drawn_;
      return;
    }
    keep_sample(name, absorbance, concentration, kind, flag);
  }

  // Whether the next sample with a reading is still drawn.
  bool takes_more() const { return samples_.size() < kMaxPlottedSamples; }

  const PlotPoint* standards() const { return standards_; }
  int standard_count() const { return standard_count_; }
  const std::vector<PlotPoint>& samples() const { return samples_; }
  std::uint64_t samples_not_drawn() const { return not_drawn_; }
  std::uint64_t samples_unread() const { return unread_; }
  // Samples with a reading but no finite concentration (no line, say).
  std::uint64_t samples_without_result() const { return without_result_; }

 private:
  static bool readable(float absorbance, ReadingKind kind) {
    return has_usable_number(kind) && std::isfinite(absorbance);
  }
  static bool drawable(float absorbance, float concentration, ReadingKind kind) {
    return readable(absorbance, kind) && std::isfinite(concentration);
  }
  void keep_sample(std::string_view name, float absorbance, float concentration,
                   ReadingKind kind, SampleFlag flag);

  PlotPoint standards_[5];
  int standard_count_ = 0;
  std::vector<PlotPoint> samples_;  // capacity kMaxPlottedSamples, never more
  std::uint64_t not_drawn_ = 0;
  std::uint64_t unread_ = 0;
  std::uint64_t without_result_ = 0;
};

// What the title and the labels say.
struct PlotHeading {
  std::string report_name;  // the document's title
  std::string batch;
  std::string date;
  int abs_precision = 3;
  int conc_precision = 5;
};

// Writes the whole document to `file`. False when a write failed (the
// host's error number tells why).
bool write_plot(File& file, const PlotPoints& points, const CalibrationFit& fit,
                bool line_fitted, const CalibrationStatistics& statistics,
                const PlotHeading& heading);

// `text` as XML character data or attribute text: markup characters as
// entities, and every byte XML 1.0 cannot hold, or that is not ASCII, as "?".
void append_xml_text(std::string& out, std::string_view text);

}  // namespace calreg
