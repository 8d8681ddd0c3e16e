// The console's part of a report: its warnings on the standard error
// stream, as they are told. While the report may still be taken back
// (its copy is being made beside the analysis) they are held: a copy that
// fails must show its error alone, as when the copy came first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "reading/records.h"

namespace calreg {

class ConsoleWarnings final : public ReportReceiver {
 public:
  explicit ConsoleWarnings(Host& host) : host_(host) {}

  void report_begins(const ReportBegins&) override {}
  void calibration_point(const CalibrationPointRecord&) override {}
  void calibration_line(const LineRecord&) override {}
  void sample(const SampleRecord&) override {}
  bool takes_samples() const override { return false; }
  void warning(const WarningRecord& record) override { write(record.text); }
  void report_ends(const ReportEnds&) override {}

  void report_provisional() override { holding_ = true; }
  // Writes what was held, in order, and holds no more.
  void report_confirmed() override;
  // Forgets what was held, and holds no more.
  void report_taken_back() override;

 private:
  void write(std::string_view text);

  Host& host_;
  bool holding_ = false;
  // A report's warnings are few (at most ten readings, and a line each
  // for the calibration), so holding them costs little.
  std::vector<std::string> held_;
};

}  // namespace calreg
