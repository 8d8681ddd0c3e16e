// The review page (--html): one self-contained HTML page of the whole
// run, for the people who sign its results off. The summary comes first
// but is known only at the end, so each report's row and section go to a
// spool file of their own as the report is done, and the page is put
// together from them when the run ends: the memory stays that of one
// report (its first 1,000 samples, its picture), whatever the run holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "reading/run_records.h"

namespace calreg {

// How every review page begins: the mark by which a later run knows a
// file at the page's name for one that holds no report, without reading
// it further.
inline constexpr std::string_view kReviewPageOpening =
    "<!DOCTYPE html>\n<!-- Review page written by CALREG -->\n";

namespace review_page {
struct ReportDraft;
struct PageSettings;
struct RunHead;
class SectionWorkers;
}  // namespace review_page

class ReviewPage : public RunReceiver {
 public:
  // `page` is written whole when the run ends; `sections` and `rows` are
  // empty files that can be read back after a rewind, for the spools.
  ReviewPage(File& page, File& sections, File& rows, std::string_view version);
  ~ReviewPage() override;

  void run_begins(const RunBegins& record) override;
  void report_begins(const ReportBegins& record) override;
  void calibration_point(const CalibrationPointRecord& record) override;
  void calibration_line(const LineRecord& record) override;
  void sample(const SampleRecord& record) override;
  void warning(const WarningRecord& record) override;
  void report_ends(const ReportEnds& record) override;
  // A report taken back (its copy failed) ends the run: it is left out.
  void report_taken_back() override;
  void report_source(const ReportSource& record) override;
  void run_ends(const RunEnds& record) override;

  // Whether every write of the spools and the page went through (the
  // host's error number tells why when not).
  bool ok() const { return ok_; }

 private:
  // The report just ended goes to the spools; a report that never ended
  // (a fatal error or a break in it) is left out.
  void finish_report();
  void copy_spool(File& from);
  void write_page(const std::string& text);

  File& page_;
  File& sections_;
  File& rows_;
  std::unique_ptr<review_page::ReportDraft> draft_;
  std::unique_ptr<review_page::PageSettings> settings_;
  std::unique_ptr<review_page::RunHead> head_;
  // The run's settings, once its beginning is told.
  const RunSettings* run_settings_ = &kNoSettings;
  static inline const RunSettings kNoSettings{};
  std::unique_ptr<review_page::SectionWorkers> workers_;
  bool report_open_ = false;   // a report begun and not yet spooled
  bool report_ended_ = false;  // ...and its end was told
  float top_concentration_ = 0;
  std::string text_;  // the text of the page's head and foot
  bool ok_ = true;
};

}  // namespace calreg
