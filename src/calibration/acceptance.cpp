#include "calibration/acceptance.h"

namespace calreg {

// Interim: every calibration is judged not available until the
// arithmetic lands.
CalibrationAcceptance judge_calibration(const CalibrationTable& table, const CalibrationFit&,
                                        bool, double min_r, double max_deviation) {
  CalibrationAcceptance acceptance;
  acceptance.min_r = min_r;
  acceptance.max_deviation = max_deviation;
  acceptance.point_count = table.point_count;
  return acceptance;
}

std::string_view verdict_text(Verdict verdict) {
  switch (verdict) {
    case Verdict::pass: return "PASS";
    case Verdict::fail: return "FAIL";
    case Verdict::not_available: break;
  }
  return "not available";
}

std::string acceptance_line(const CalibrationAcceptance&) { return "Acceptance: not available (no line)"; }

}  // namespace calreg
