// What a sample's record says with statistics: the half-width of its
// concentration's interval and its flag. Within one report both follow
// from a reading with a number alone, and an instrument prints
// absorbances with three decimals, so even a table of millions of rows
// holds a few thousand distinct ones: each distinct reading's interval is
// computed once, and kept by the absorbance's bits. `find` expects
// uncertainty and flag as a new record has them (none).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "calibration/statistics.h"
#include "reading/fields.h"

namespace calreg {

class SampleResults {
 public:
  SampleResults();

  // The calibration the results of the report's samples are set against.
  void begin_report(const CalibrationStatistics& statistics, bool line_fitted, float top);

  // The interval and flag of a sample whose absorbance field read as
  // `absorbance`, with `concentration` its result (not finite: none).
  void find(Reading absorbance, float concentration, std::optional<double>& uncertainty,
            SampleFlag& flag) {
    if (absorbance.kind == ReadingKind::number) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(absorbance.value);
      for (const Kept& kept : kept_[set_of(bits)].ways) {
        if (kept.serial_and_flag >> 8 == serial_ && kept.bits == bits) {
          if (!std::isnan(kept.uncertainty)) uncertainty = kept.uncertainty;
          flag = static_cast<SampleFlag>(kept.serial_and_flag & 0xFF);
          return;
        }
      }
    }
    find_new(absorbance, concentration, uncertainty, flag);
  }

 private:
  // 16 bytes: the serial (0: empty) and the flag share a word.
  struct Kept {
    double uncertainty = 0;  // NaN: none
    std::uint32_t bits = 0;
    std::uint32_t serial_and_flag = 0;
  };
  static constexpr std::uint32_t kSerialLimit = 1u << 24;
  static std::uint32_t serial_and_flag(std::uint32_t serial, SampleFlag flag) {
    return serial << 8 | static_cast<std::uint32_t>(flag);
  }
  // Two ways a set, the newest first: with one, a table of 2,000 distinct
  // readings computed a twelfth of its rows afresh.
  struct KeptSet {
    Kept ways[2];
  };
  static constexpr std::size_t kKeptSets = 2048;  // a power of two: 64 KiB

  static std::size_t set_of(std::uint32_t bits) {
    return (bits * 0x9E3779B9u) >> 20 & (kKeptSets - 1);
  }
  void find_new(Reading absorbance, float concentration, std::optional<double>& uncertainty,
                SampleFlag& flag);
  void compute(Reading absorbance, float concentration, std::optional<double>& uncertainty,
               SampleFlag& flag) const;

  const CalibrationStatistics* statistics_ = nullptr;
  bool line_fitted_ = false;
  float top_ = 0;
  std::uint32_t serial_ = 0;
  std::unique_ptr<KeptSet[]> kept_;  // made when first needed
};

}  // namespace calreg
