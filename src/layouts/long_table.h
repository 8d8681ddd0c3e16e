// The long table (--long): the whole run's samples as one comma-separated
// table for a LIMS or a script. One header row, then one row per sample
// that carries its report's file, header fields and time, its unit, and
// the report's line and acceptance beside the sample's own values. Fields
// are quoted only where they need it (RFC 4180), lines end in CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/statistics.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/records.h"
#include "reading/run_settings.h"

namespace calreg {

// The header row's names, in column order, comma-separated.
inline constexpr std::string_view kLongTableHeader =
    "file,batch,batch_date,operator,report_time,sample,absorbance,concentration,unit,u,"
    "flag,slope,intercept,r,points,acceptance";

class LongTable : public ReportReceiver {
 public:
  // Writes into `output`, the results file; the report time is read from
  // the host's clock when a report begins.
  LongTable(TextWriter& output, const RunSettings& settings, Host& host);

  void report_begins(const ReportBegins& record) override;
  void calibration_point(const CalibrationPointRecord&) override {}
  void calibration_line(const LineRecord& record) override;
  void sample(const SampleRecord& record) override;
  void warning(const WarningRecord&) override {}
  void report_ends(const ReportEnds&) override {}

  // The end of a run that found reports: the header row is written when
  // no report wrote it, so that even a table without rows is whole.
  void finish();

 private:
  void write_header_unless_there();
  void prepare_row_ends();

  TextWriter& output_;
  const RunSettings& settings_;
  Host& host_;
  // Where the header row ends in the results file; none until written.
  // A report taken back before it took the header row with it.
  std::optional<std::uint64_t> header_end_;
  // What every row of the report in progress repeats, built once: the
  // report's fields up to the sample (with the comma after them), the unit
  // field (with the comma before it), and the line's fields to the line end.
  std::string report_fields_;
  std::string unit_field_;
  std::string line_fields_;
  bool line_fitted_ = false;
  // What a row ends with, one text a flag, so that a row copies it in one
  // go: everything after the numbers, or with --stats after the interval,
  // which follows the unit field and its comma.
  std::array<std::string, kSampleFlagCount> row_ends_;
  std::string before_interval_;
  // The row in progress, built in the same storage every time.
  std::vector<char> row_;

 public:
  // The text of a row's absorbance and concentration (with the comma
  // between them), kept by the two values so that each distinct pair is
  // formatted once. One to a cache line: the table is looked up for every
  // row while the rows themselves stream through the caches.
  struct alignas(64) KeptNumbers {
    std::uint64_t values = 0;  // the bits of the absorbance and the concentration
    std::uint8_t length = 0;   // 0: empty
    char text[46];
  };
  struct KeptSet {
    KeptNumbers ways[2];  // the newest first
  };

 private:
  char* write_numbers(char* out, float absorbance, float concentration);

  std::vector<KeptSet> kept_;
};

}  // namespace calreg
