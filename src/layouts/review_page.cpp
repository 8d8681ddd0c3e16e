// The review page as a receiver of the run's records: a report is held
// while it is read (bounded), then its summary row and its section are
// spooled; the run's end puts the page together from the spools.
#include "layouts/review_page.h"

#include <cmath>
#include <limits>

#include "layouts/review_page_head.h"
#include "layouts/review_page_parts.h"
#include "layouts/review_page_workers.h"

namespace calreg {

using namespace review_page;

namespace {

// Threads that write sections beside the run: drawing a picture takes
// about three times as long as reading its report.
constexpr unsigned kWorkerThreads = 4;
// The warnings a section lists; the count in the summary is of all.
constexpr std::size_t kMaxListedWarnings = 100;

// The name a report was found by: the last part of the path it was read by.
std::string_view found_name(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string_view::npos) return path.substr(cut + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(2);
  return path;
}

}  // namespace

ReviewPage::ReviewPage(File& page, File& sections, File& rows, std::string_view version)
    : page_(page),
      sections_(sections),
      rows_(rows),
      draft_(std::make_unique<ReportDraft>()),
      settings_(std::make_unique<PageSettings>()),
      head_(std::make_unique<RunHead>()),
      workers_(std::make_unique<SectionWorkers>(*settings_, rows, sections, kWorkerThreads)) {
  head_->version = version;
}

ReviewPage::~ReviewPage() = default;

void ReviewPage::run_begins(const RunBegins& record) {
  settings_->abs_precision = record.settings.abs_precision;
  settings_->conc_precision = record.settings.conc_precision;
  run_settings_ = &record.settings;
  settings_->statistics = record.settings.statistics != 0;
  settings_->results_name = record.results_name;
  head_->started = record.started;
  std::string arguments;
  for (const std::string& argument : record.arguments) {
    if (!arguments.empty()) arguments += ' ';
    arguments += argument;
  }
  head_->arguments = arguments;
}

void ReviewPage::report_begins(const ReportBegins& record) {
  finish_report();
  ReportDraft& draft = *draft_;
  const int number = head_->reports + 1;
  draft.reset();
  // The picture is the one --plot draws, from the same records.
  if (!draft.picture) draft.picture = std::make_unique<PictureLayout>(*run_settings_);
  draft.picture->report_begins(record);
  draft.number = number;
  draft.name = found_name(record.report_path);
  draft.operator_name = record.header.operator_name;
  draft.batch_date = record.header.batch_date;
  draft.batch = record.header.batch_name;
  top_concentration_ = 0;
  report_open_ = true;
  report_ended_ = false;
}

void ReviewPage::calibration_point(const CalibrationPointRecord& record) {
  if (!report_open_ || record.index < 0 || record.index >= 5) return;
  ReportDraft& draft = *draft_;
  PointEntry& point = draft.points[static_cast<std::size_t>(record.index)];
  point = PointEntry{true, std::string(record.name), record.concentration, record.absorbance};
  draft.table.points[record.index] = {record.concentration.value, record.absorbance.value};
  draft.picture->calibration_point(record);
}

void ReviewPage::calibration_line(const LineRecord& record) {
  if (!report_open_) return;
  ReportDraft& draft = *draft_;
  draft.line_told = true;
  draft.gap = record.gap;
  draft.fit = record.fit;
  draft.point_count = record.point_count;
  draft.table.point_count = static_cast<std::int16_t>(record.point_count);
  draft.statistics_told = record.statistics != nullptr;
  if (record.statistics) draft.statistics = *record.statistics;
  draft.acceptance_told = record.acceptance != nullptr;
  if (record.acceptance) draft.acceptance = *record.acceptance;
  top_concentration_ = top_concentration(record.table ? *record.table : draft.table);
  draft.picture->calibration_line(record);
}

void ReviewPage::sample(const SampleRecord& record) {
  if (!report_open_) return;
  ReportDraft& draft = *draft_;
  // The flag the results file gives with --stats, and the picture always:
  // the page shows one and the same.
  SampleFlag flag = record.flag;
  if (draft.statistics_told)
    flag = sample_flag(draft.statistics, draft.line_fitted(), top_concentration_,
                       record.concentration, record.absorbance.kind);
  draft.picture->sample(record);
  ++draft.samples;
  if (flag != SampleFlag::none) ++draft.flagged;
  if (draft.samples <= kMaxTableSamples)
    draft.shown_samples.push_back(SampleEntry{std::string(record.name), record.absorbance,
                                              record.concentration, record.uncertainty, flag});
}

void ReviewPage::warning(const WarningRecord& record) {
  ReportDraft& draft = *draft_;
  if (draft.warnings.size() < kMaxListedWarnings) draft.warnings.emplace_back(record.text);
}

void ReviewPage::report_ends(const ReportEnds&) {
  if (report_open_) report_ended_ = true;
}

void ReviewPage::report_taken_back() {
  report_open_ = false;
  draft_->warnings.clear();
}

void ReviewPage::report_source(const ReportSource& record) {
  if (!report_open_ || !report_ended_) return;
  ReportDraft& draft = *draft_;
  draft.source_told = true;
  draft.path = record.path;
  draft.size = record.size;
  draft.modified = record.modified;
  draft.sha256 = record.sha256;
  finish_report();
}

void ReviewPage::run_ends(const RunEnds& record) {
  finish_report();
  if (workers_->finish() != 0) ok_ = false;
  RunHead& head = *head_;
  head.ended = true;
  head.finished = record.finished;
  head.status = record.status;
  head.error = record.error;
  head.interrupted = record.interrupted;
  text_.clear();
  append_page_head(text_, head, *settings_);
  write_page(text_);
  copy_spool(rows_);
  text_.clear();
  append_summary_end(text_, head);
  write_page(text_);
  copy_spool(sections_);
  text_.clear();
  append_page_end(text_);
  write_page(text_);
}

void ReviewPage::finish_report() {
  if (!report_open_) return;
  report_open_ = false;
  ReportDraft& draft = *draft_;
  if (!report_ended_) {
    draft.warnings.clear();
    return;
  }
  ++head_->reports;
  const Standing stand = standing(draft);
  if (stand == Standing::failed) ++head_->failed;
  if (stand == Standing::warned) ++head_->warned;
  draft_ = workers_->submit(std::move(draft_));
  draft_->warnings.clear();
}

void ReviewPage::write_page(const std::string& text) {
  if (ok_ && !text.empty()) ok_ = page_.write(text.data(), text.size());
}

void ReviewPage::copy_spool(File& from) {
  if (!ok_) return;
  ok_ = from.rewind() && page_.append_from(from);
}

}  // namespace calreg
