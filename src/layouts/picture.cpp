// The picture's records: the points of a report, each sample with the
// flag that tells its mark, and what the document's title and caption
// say.
#include "layouts/picture.h"

namespace calreg {

void PictureLayout::forget_report() {
  points_.clear();
  header_ = ReportHeader{};
  fit_ = CalibrationFit{};
  line_fitted_ = false;
  statistics_ = CalibrationStatistics{};
  top_concentration_ = 0;
}

void PictureLayout::report_begins(const ReportBegins& record) {
  forget_report();
  header_ = record.header;
}

void PictureLayout::calibration_point(const CalibrationPointRecord& record) {
  // A point without a usable reading is drawn hollow, at 0; the field it
  // lacks is the one that is not finite.
  const bool unread = !is_usable(record.concentration.kind) || !is_usable(record.absorbance.kind);
  points_.add_standard(record.index, record.name, shown_value(record.absorbance),
                       shown_value(record.concentration), unread);
}

void PictureLayout::calibration_line(const LineRecord& record) {
  fit_ = record.fit;
  line_fitted_ = record.gap == LineGap::none;
  if (record.statistics) statistics_ = *record.statistics;
  if (record.table) top_concentration_ = top_concentration(*record.table);
}

void PictureLayout::sample(const SampleRecord& record) {
  const float absorbance = shown_value(record.absorbance);
  // Past the samples it draws, the picture only counts.
  if (!points_.takes_more()) {
    points_.add_sample(record.name, absorbance, record.concentration, record.absorbance.kind,
                       SampleFlag::none);
    return;
  }
  const SampleFlag flag = sample_flag(statistics_, line_fitted_, top_concentration_,
                                      record.concentration, record.absorbance.kind);
  points_.add_sample(record.name, absorbance, record.concentration, record.absorbance.kind, flag);
}

bool PictureLayout::write(File& file, const std::string& report_name) const {
  PlotHeading heading;
  heading.report_name = report_name;
  heading.batch = header_.batch_name;
  heading.date = header_.batch_date;
  heading.abs_precision = settings_.abs_precision;
  heading.conc_precision = settings_.conc_precision;
  return write_plot(file, points_, fit_, line_fitted_, statistics_, heading);
}

}  // namespace calreg
