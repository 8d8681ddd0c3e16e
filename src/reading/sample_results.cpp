/*
 * Works out a sample's interval and flag, and keeps them in a two-way table that the inline find
 * searches first. begin_report must precede any find, since it makes the table and moves on the
 * serial that marks entries as current.
 */
#include "reading/sample_results.h"

#include <limits>

namespace calreg {

SampleResults::SampleResults() = default;

void SampleResults::begin_report(const CalibrationStatistics& statistics, bool line_fitted,
                                 float top) {
  if (!kept_) kept_ = std::make_unique<KeptSet[]>(kKeptSets);
  // Only the address is kept, so the statistics must outlive the report's finds.
  statistics_ = &statistics;
  line_fitted_ = line_fitted;
  top_ = top;
  // What was kept belongs to another calibration; a serial that comes
  // round again finds nothing kept.
  if (++serial_ == kSerialLimit) {
    // Restarts at 1 because serial 0 marks an empty entry; without the wipe, old entries under
    // serial 1 would match again.
    serial_ = 1;
    for (std::size_t i = 0; i < kKeptSets; ++i) kept_[i] = KeptSet{};
  }
}

void SampleResults::compute(Reading absorbance, float concentration,
                            std::optional<double>& uncertainty, SampleFlag& flag) const {
  uncertainty = sample_uncertainty(*statistics_, line_fitted_, absorbance.kind,
                                   shown_value(absorbance), concentration);
  flag = sample_flag(*statistics_, line_fitted_, top_, concentration, absorbance.kind);
}

void SampleResults::find_new(Reading absorbance, float concentration,
                             std::optional<double>& uncertainty, SampleFlag& flag) {
  compute(absorbance, concentration, uncertainty, flag);
  if (absorbance.kind != ReadingKind::number) return;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(absorbance.value);
  KeptSet& set = kept_[set_of(bits)];
  // The older way is dropped: with A, then B kept, a new C leaves C and B.
  set.ways[1] = set.ways[0];
  Kept& kept = set.ways[0];
  kept.bits = bits;
  kept.serial_and_flag = serial_and_flag(serial_, flag);
  // NaN stands for no interval; on a hit, find then leaves the caller's optional untouched.
  kept.uncertainty = uncertainty.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace calreg
