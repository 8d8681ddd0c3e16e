// With --plot, the picture of each report: its points gathered from the
// records as they are told, in fixed memory, and the SVG document of them
// written once the report is done and its block is safe (the batch run
// says where).
#pragma once

#include <string>

#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "layouts/plot.h"
#include "platform/host.h"
#include "reading/records.h"
#include "reading/run_settings.h"

namespace calreg {

class PictureLayout final : public ReportReceiver {
 public:
  explicit PictureLayout(const RunSettings& settings) : settings_(settings) {}

  void report_begins(const ReportBegins& record) override;
  void calibration_point(const CalibrationPointRecord& record) override;
  void calibration_line(const LineRecord& record) override;
  void sample(const SampleRecord& record) override;
  void warning(const WarningRecord&) override {}
  void report_ends(const ReportEnds&) override {}
  void report_not_read(const ReportNotRead&) override { forget_report(); }

  // Whether the report just told has anything to draw: a file in which no
  // calibration line was found (an earlier results file, say) has none.
  bool has_points() const { return points_.standard_count() != 0; }
  // Writes the picture of the report just told, titled `report_name`.
  // False when a write failed (the host's error number tells why).
  bool write(File& file, const std::string& report_name) const;

 private:
  void forget_report();

  const RunSettings& settings_;
  PlotPoints points_;
  ReportHeader header_;
  CalibrationFit fit_;
  bool line_fitted_ = false;
  CalibrationStatistics statistics_;
  float top_concentration_ = 0;
};

}  // namespace calreg
