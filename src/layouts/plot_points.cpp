// The points a picture draws, gathered as the block is written.
#include "layouts/plot.h"

#include <algorithm>
#include <cstring>

#include "layouts/plot_drawing.h"

namespace calreg {

namespace {

void keep_name(PlotPoint& point, std::string_view name) {
  name = plot_drawing::trimmed(name);
  // Longer names are cut to the array's size less one, which leaves room for the closing zero
  // byte.
  std::size_t length = std::min(name.size(), sizeof point.name - 1);
  std::memcpy(point.name, name.data(), length);
  point.name[length] = '\0';
}

}  // namespace

// keep_sample stops at this same limit, so the vector does not have to grow while samples are
// gathered.
PlotPoints::PlotPoints() { samples_.reserve(kMaxPlottedSamples); }

void PlotPoints::clear() {
  // Every slot is reset, not just the count, because add_standard may later skip an index and
  // leave that slot within the count.
  for (PlotPoint& p : standards_) p = PlotPoint{};
  standard_count_ = 0;
  samples_.clear();
  not_drawn_ = 0;
  unread_ = 0;
  without_result_ = 0;
}

void PlotPoints::add_standard(int index, std::string_view name, float absorbance,
                              float concentration, bool unread) {
  if (index < 0 || index >= 5) return;
  PlotPoint& p = standards_[index];
  keep_name(p, name);
  p.absorbance = absorbance;
  p.concentration = concentration;
  p.unread = unread;
  // The count is the highest index plus one, not the number of calls: index 3 alone makes it 4,
  // with slots 0 to 2 at their defaults.
  standard_count_ = std::max(standard_count_, index + 1);
}

// Each sample is either kept or adds to exactly one counter, and the first test that applies
// decides which.
void PlotPoints::keep_sample(std::string_view name, float absorbance, float concentration,
                             ReadingKind kind, SampleFlag flag) {
  if (!readable(absorbance, kind)) {
    ++unread_;
    return;
  }
  // A flag that says the row has no concentration is taken at its word.
  bool flagged_without_result = flag == SampleFlag::comma || flag == SampleFlag::no_line ||
                                flag == SampleFlag::no_reading;
  if (!std::isfinite(concentration) || flagged_without_result) {
    ++without_result_;
    return;
  }
  // Tested last, so that not_drawn_ counts only samples that could have been drawn had there been
  // room.
  if (samples_.size() >= kMaxPlottedSamples) {
    ++not_drawn_;
    return;
  }
  PlotPoint p;
  keep_name(p, name);
  p.absorbance = absorbance;
  p.concentration = concentration;
  p.flag = flag;
  samples_.push_back(p);
}

}  // namespace calreg
