// The document is put out piece by piece: each value or small object is
// dumped by nlohmann-json, the brackets around the arrays that grow
// (reports, samples) are written as they open and close. Floats (the
// readings and the line) go out as floats, so that their text is the
// shortest that reads back to the same float; statistics as doubles.
#include "layouts/json_document.h"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "reading/analysis_state.h"
#include "reading/placeholder.h"

namespace calreg {

namespace {

using Json = nlohmann::ordered_json;
// The same with float numbers: a float's shortest text, not its double's.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;

// One serializer of each number type and the values they are handed,
// made once for the thread: a report's few dozen values cost no
// serializer (with its indent string) each. Bytes that are no UTF-8 (a
// host name, an argument) become U+FFFD.
struct ValueText {
  ValueText()
      : doubles(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                Json::error_handler_t::replace),
        floats(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
               FloatJson::error_handler_t::replace) {}
  std::string out;
  nlohmann::detail::serializer<Json> doubles;
  nlohmann::detail::serializer<FloatJson> floats;
  Json text = std::string();
  Json number = 0.0;
  FloatJson float_number = 0.0f;
};

ValueText& value_text() {
  thread_local ValueText maker;
  maker.out.clear();
  return maker;
}

std::string string_text(std::string_view text) {
  ValueText& maker = value_text();
  maker.text.get_ref<std::string&>().assign(text);
  maker.doubles.dump(maker.text, false, false, 0);
  return maker.out;
}

std::string float_text(float value) {
  if (!std::isfinite(value)) return "null";
  ValueText& maker = value_text();
  *maker.float_number.get_ptr<FloatJson::number_float_t*>() = value;
  maker.floats.dump(maker.float_number, false, false, 0);
  return maker.out;
}

std::string double_text(double value) {
  if (!std::isfinite(value)) return "null";
  ValueText& maker = value_text();
  *maker.number.get_ptr<Json::number_float_t*>() = value;
  maker.doubles.dump(maker.number, false, false, 0);
  return maker.out;
}

std::string optional_text(std::string_view text) {
  return text.empty() ? "null" : string_text(text);
}

// A name without the blanks that pad its field.
std::string_view without_padding(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\r'))
    name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

// A warning's text without the console's bell, indent and line end.
std::string_view warning_body(std::string_view text) {
  constexpr std::string_view kMark = ">>> WARNING: ";
  while (!text.empty() && (text.front() == '\a' || text.front() == '\t' || text.front() == ' '))
    text.remove_prefix(1);
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string reading_value(const Reading& reading) {
  return is_usable(reading.kind) ? float_text(reading.value) : "null";
}

// A point reads as its first field that held no plain number.
ReadingKind point_reading(const CalibrationPointRecord& point) {
  if (point.concentration.kind != ReadingKind::number) return point.concentration.kind;
  return point.absorbance.kind;
}

std::string_view no_line_text(LineGap gap) {
  switch (gap) {
    case LineGap::none: return "";
    case LineGap::unread_point: return "a calibration point without a usable reading";
    case LineGap::no_fit: return "too few points, or points that give no line";
  }
  return "";
}

std::string line_text(const LineRecord& record) {
  if (record.gap != LineGap::none) return "null";
  const CalibrationFit& fit = record.fit;
  const double r = fit.correlation;
  return "{\"slope\":" + float_text(fit.slope) + ",\"intercept\":" + float_text(fit.intercept) +
         ",\"r\":" + float_text(fit.correlation) + ",\"r2\":" + double_text(r * r) +
         ",\"points\":" + std::to_string(record.point_count) + "}";
}

// The statistics' values in the order the document gives them.
constexpr std::pair<const char*, double CalibrationStatistics::*> kStatisticsValues[] = {
    {"mean_x", &CalibrationStatistics::mean_x}, {"mean_y", &CalibrationStatistics::mean_y},
    {"qxx", &CalibrationStatistics::qxx},       {"slope", &CalibrationStatistics::slope},
    {"intercept", &CalibrationStatistics::intercept}, {"s_y", &CalibrationStatistics::s_y},
    {"s_x0", &CalibrationStatistics::s_x0},     {"v_x0", &CalibrationStatistics::v_x0},
    {"t1", &CalibrationStatistics::t1},         {"t2", &CalibrationStatistics::t2},
    {"x_c", &CalibrationStatistics::x_c},       {"x_d", &CalibrationStatistics::x_d},
};

std::string statistics_text(const CalibrationStatistics& s) {
  const bool available = s.available();
  std::string text = "{\"available\":" + std::string(available ? "true" : "false");
  text += ",\"gap\":" + optional_text(gap_text(s.gap));
  text += ",\"alpha\":" + double_text(s.alpha);
  text += ",\"points\":" + std::to_string(s.points);
  text += ",\"freedom\":" + std::to_string(s.freedom);
  for (const auto& [key, value] : kStatisticsValues)
    text += ",\"" + std::string(key) + "\":" + (available ? double_text(s.*value) : "null");
  text += ",\"x_q\":" + (available && s.x_q_found ? double_text(s.x_q) : std::string("null"));
  return text + "}";
}

std::string acceptance_text(const CalibrationAcceptance& acceptance, int point_count) {
  const bool judged = acceptance.verdict != Verdict::not_available;
  std::string text = "{\"verdict\":" + string_text(verdict_text(acceptance.verdict));
  text += ",\"min_r\":" + double_text(acceptance.min_r);
  text += ",\"max_deviation\":" + double_text(acceptance.max_deviation);
  text += ",\"r\":" + (judged ? double_text(acceptance.r) : std::string("null"));
  text += ",\"r2\":" + (judged ? double_text(acceptance.r2) : std::string("null"));
  text += ",\"standards\":[";
  const int count = point_count < 5 ? point_count : 5;
  for (int i = 0; i < count; ++i) {
    const StandardCheck& check = acceptance.points[static_cast<std::size_t>(i)];
    if (i > 0) text += ',';
    text += "{\"back_calculated\":" + (judged ? float_text(check.back_calculated) : "null");
    text += ",\"deviation\":" +
            (judged && check.deviation ? double_text(*check.deviation) : std::string("null"));
    text += '}';
  }
  text += "],\"r_below_limit\":" + std::string(acceptance.r_below_limit ? "true" : "false");
  text += ",\"worst_point\":" +
          (acceptance.worst_point >= 0 ? std::to_string(acceptance.worst_point) : "null");
  text += ",\"worst_deviation\":" + (acceptance.worst_point >= 0
                                         ? double_text(acceptance.worst_deviation)
                                         : std::string("null"));
  return text + "}";
}

std::string settings_text(const RunSettings& settings) {
  std::string text = "{\"layout\":";
  text += settings.csv_output ? "\"comma-separated\"" : "\"tabular\"";
  text += ",\"paginate\":" + std::string(settings.paginate ? "true" : "false");
  text += ",\"page_length\":" + std::to_string(settings.page_length);
  text += ",\"absorbance_precision\":" + std::to_string(settings.abs_precision);
  text += ",\"concentration_precision\":" + std::to_string(settings.conc_precision);
  text += ",\"statistics\":" + std::string(settings.statistics ? "true" : "false");
  text += ",\"alpha\":" + double_text(settings.alpha);
  text += ",\"min_r\":" + double_text(settings.min_r);
  text += ",\"max_deviation\":" + double_text(settings.max_deviation);
  text += ",\"plot\":" + std::string(settings.plot ? "true" : "false");
  text += ",\"long\":" + std::string(settings.long_table ? "true" : "false");
  text += ",\"html\":" + std::string(settings.html ? "true" : "false");
  return text + "}";
}

}  // namespace

std::string_view reading_text(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::number: return "number";
    case ReadingKind::no_number: return "no number";
    case ReadingKind::out_of_range: return "out of range";
    case ReadingKind::decimal_comma: return "decimal comma";
    case ReadingKind::begun_left: return "before its column";
  }
  return "no number";
}

std::string iso_time(const LocalTime& time) {
  const int offset = time.utc_offset / 60;
  const int magnitude = offset < 0 ? -offset : offset;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute, time.second,
                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

// The document's bytes go to the file in blocks of this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// One serializer of each number type, writing into the document's buffer,
// and the values they are handed: a sample costs no allocation of its own.
struct JsonDocument::Serializers {
  explicit Serializers(std::string& out)
      : doubles(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                Json::error_handler_t::replace),
        floats(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
               FloatJson::error_handler_t::replace) {}
  nlohmann::detail::serializer<Json> doubles;
  nlohmann::detail::serializer<FloatJson> floats;
  Json text = std::string();
  Json number = 0.0;
  FloatJson float_number = 0.0f;
};

JsonDocument::JsonDocument(TextWriter& text)
    : text_(text),
      serializers_(std::make_unique<Serializers>(buffer_)),
      sample_texts_(2 * kSampleTextSets) {}

JsonDocument::~JsonDocument() = default;

void JsonDocument::put(std::string_view text) {
  buffer_ += text;
  flush_if_full();
}

void JsonDocument::flush_if_full() {
  if (buffer_.size() >= kBlockBytes) flush();
}

void JsonDocument::put_string(std::string_view text) {
  serializers_->text.get_ref<std::string&>().assign(text);
  serializers_->doubles.dump(serializers_->text, false, false, 0);
}

void JsonDocument::put_shown_string(std::string_view text) {
  std::string& value = serializers_->text.get_ref<std::string&>();
  value.assign(text);
  for (char& c : value)
    if (c == kPlaceholder) c = kPlaceholderShown;
  serializers_->doubles.dump(serializers_->text, false, false, 0);
}

void JsonDocument::put_float(float value) {
  if (!std::isfinite(value)) {
    buffer_ += "null";
    return;
  }
  *serializers_->float_number.get_ptr<FloatJson::number_float_t*>() = value;
  serializers_->floats.dump(serializers_->float_number, false, false, 0);
}

void JsonDocument::put_double(double value) {
  if (!std::isfinite(value)) {
    buffer_ += "null";
    return;
  }
  *serializers_->number.get_ptr<Json::number_float_t*>() = value;
  serializers_->doubles.dump(serializers_->number, false, false, 0);
}

// The buffer goes to the writer in blocks it takes whole; a failed write
// is the writer's to tell.
void JsonDocument::flush() {
  std::size_t at = 0;
  while (at < buffer_.size()) {
    const std::size_t size = std::min(buffer_.size() - at, kTextBlockSize);
    char* room = text_.reserve(size);
    std::memcpy(room, buffer_.data() + at, size);
    text_.commit(room + size);
    at += size;
  }
  buffer_.clear();
}

std::uint64_t JsonDocument::mark() const { return text_.mark() + buffer_.size(); }

bool JsonDocument::take_back_to(std::uint64_t mark) {
  const std::uint64_t handed = text_.mark();
  if (mark >= handed) {
    buffer_.resize(static_cast<std::size_t>(mark - handed));
    return true;
  }
  if (!text_.take_back(mark)) return false;
  buffer_.clear();
  return true;
}

void JsonDocument::run_begins(const RunBegins& record) {
  began_ = true;
  statistics_asked_ = record.settings.statistics != 0;
  std::string text(kDocumentOpening);
  text += ",\"version\":" + string_text(record.program_version);
  text += ",\"arguments\":[";
  for (std::size_t i = 0; i < record.arguments.size(); ++i) {
    if (i > 0) text += ',';
    text += string_text(record.arguments[i]);
  }
  text += "],\"settings\":" + settings_text(record.settings);
  text += ",\"started\":" + string_text(record.started);
  text += ",\"user\":" + optional_text(record.user);
  text += ",\"host\":" + optional_text(record.host_name);
  text += ",\"working_directory\":{\"dos\":" + string_text(record.working_directory) +
          ",\"path\":" + optional_text(record.working_directory_path) + "}";
  text += ",\"reports\":[";
  put(text);
}

void JsonDocument::report_begins(const ReportBegins& record) {
  if (stage_ != Stage::none) close_cut_off_report();
  report_mark_ = mark();
  std::string text = report_count_ > 0 ? ",\n{" : "\n{";
  text += "\"name\":" + string_text(shown_text(record.report_path));
  const ReportHeader& header = record.header;
  auto field = [](std::string_view text) { return string_text(shown_text(without_padding(text))); };
  text += ",\"header\":{\"operator\":" + field(header.operator_name) +
          ",\"batch_date\":" + field(header.batch_date) + ",\"batch\":" + field(header.batch_name) +
          "}";
  put(text);
  stage_ = Stage::begun;
  points_.clear();
  warnings_.clear();
  first_sample_ = true;
}

void JsonDocument::calibration_point(const CalibrationPointRecord& record) {
  if (stage_ != Stage::begun) return;
  if (!points_.empty()) points_ += ',';
  points_ += "{\"name\":" + string_text(shown_text(without_padding(record.name)));
  points_ += ",\"concentration\":" + reading_value(record.concentration);
  points_ += ",\"absorbance\":" + reading_value(record.absorbance);
  points_ += ",\"reading\":" + string_text(reading_text(point_reading(record))) + "}";
}

void JsonDocument::put_calibration(std::string_view unit, std::string_view line_text) {
  std::string text = ",\"unit\":" + string_text(unit.empty() ? "mg/L" : shown_text(unit));
  text += ",\"points\":[" + points_ + "]";
  text += line_text;
  text += ",\"samples\":[";
  put(text);
  stage_ = Stage::samples;
}

void JsonDocument::calibration_line(const LineRecord& record) {
  if (stage_ != Stage::begun) return;
  std::string text = ",\"line\":" + line_text(record);
  text += ",\"no_line\":" + optional_text(no_line_text(record.gap));
  const bool statistics = statistics_asked_ && record.statistics != nullptr;
  text += ",\"statistics\":" + (statistics ? statistics_text(*record.statistics) : "null");
  text += ",\"acceptance\":" + (statistics && record.acceptance != nullptr
                                    ? acceptance_text(*record.acceptance, record.point_count)
                                    : std::string("null"));
  put_calibration(record.unit, text);
}

// Exactly the values are compared: the text is the one nlohmann-json
// gives them, made once. It is put at the buffer's end, where a new one
// is also made, then kept in the slot's own storage: a run of short
// reports, whose values rarely repeat, costs no allocation a sample.
void JsonDocument::put_sample_text(const SampleRecord& record) {
  SampleText key;
  key.used = true;
  key.kind = record.absorbance.kind;
  if (is_usable(key.kind)) key.absorbance = std::bit_cast<std::uint32_t>(record.absorbance.value);
  key.concentration = std::bit_cast<std::uint32_t>(record.concentration);
  key.has_uncertainty = record.uncertainty.has_value();
  if (key.has_uncertainty) key.uncertainty = std::bit_cast<std::uint64_t>(*record.uncertainty);
  key.flag = record.flag;
  const std::uint64_t mixed =
      (key.absorbance * 0x9E3779B97F4A7C15ull) ^ (key.concentration * 0xC2B2AE3D27D4EB4Full) ^
      (key.uncertainty * 0x165667B19E3779F9ull) ^ static_cast<std::uint64_t>(key.kind);
  SampleText* set = &sample_texts_[2 * ((mixed >> 40) % kSampleTextSets)];
  if (set[0].same_values(key)) {
    buffer_ += set[0].text;
    return;
  }
  if (set[1].same_values(key)) {
    std::swap(set[0], set[1]);
    buffer_ += set[0].text;
    return;
  }
  std::swap(set[0], set[1]);  // the older one goes
  const std::size_t start = buffer_.size();
  buffer_ += ",\"absorbance\":";
  if (is_usable(record.absorbance.kind))
    put_float(record.absorbance.value);
  else
    buffer_ += "null";
  buffer_ += ",\"concentration\":";
  put_float(record.concentration);
  buffer_ += ",\"u\":";
  if (record.uncertainty)
    put_double(*record.uncertainty);
  else
    buffer_ += "null";
  buffer_ += ",\"flag\":";
  if (record.flag == SampleFlag::none)
    buffer_ += "null";
  else
    put_string(flag_text(record.flag));
  buffer_ += ",\"reading\":";
  put_string(reading_text(record.absorbance.kind));
  buffer_ += '}';
  SampleText& slot = set[0];
  key.text = std::move(slot.text);
  key.text.assign(buffer_, start, std::string::npos);
  slot = std::move(key);
}

void JsonDocument::sample(const SampleRecord& record) {
  if (stage_ != Stage::samples) return;
  buffer_ += first_sample_ ? "\n{\"name\":" : ",\n{\"name\":";
  first_sample_ = false;
  put_shown_string(without_padding(record.name));
  put_sample_text(record);
  flush_if_full();
}

// A report's warnings are few (the reading warnings stop at ten): they
// are held until its samples are out.
void JsonDocument::warning(const WarningRecord& record) {
  warnings_.push_back(shown_text(warning_body(record.text)));
}

void JsonDocument::put_warnings() {
  std::string text = "],\"warnings\":[";
  for (std::size_t i = 0; i < warnings_.size(); ++i) {
    if (i > 0) text += ',';
    text += string_text(warnings_[i]);
  }
  put(text + "]");
  warnings_.clear();
}

void JsonDocument::report_ends(const ReportEnds&) {
  if (stage_ == Stage::begun) put_calibration({}, ",\"line\":null,\"no_line\":null,"
                                                  "\"statistics\":null,\"acceptance\":null");
  if (stage_ != Stage::samples) return;
  put_warnings();
  stage_ = Stage::ended;
}

void JsonDocument::report_source(const ReportSource& record) {
  if (stage_ != Stage::ended) return;
  std::string text = ",\"path\":" + optional_text(record.path);
  text += ",\"size\":" + std::to_string(record.size);
  text += ",\"modified\":" + optional_text(record.modified);
  text += ",\"sha256\":" + optional_text(record.sha256) + "}";
  put(text);
  stage_ = Stage::none;
  ++report_count_;
}

// A report the run's end cut off: taken back, or where that cannot be,
// closed with what it holds and no file facts.
void JsonDocument::close_cut_off_report() {
  if (take_back_to(report_mark_)) {
    stage_ = Stage::none;
    return;
  }
  if (stage_ == Stage::begun)
    put_calibration({}, ",\"line\":null,\"no_line\":\"the report was cut off\","
                        "\"statistics\":null,\"acceptance\":null");
  if (stage_ == Stage::samples) put_warnings();
  put(",\"path\":null,\"size\":null,\"modified\":null,\"sha256\":null}");
  stage_ = Stage::none;
  ++report_count_;
}

void JsonDocument::run_ends(const RunEnds& record) {
  if (!began_ || ended_) return;
  ended_ = true;
  if (stage_ != Stage::none) close_cut_off_report();
  std::string text = report_count_ > 0 ? "\n]" : "]";
  text += ",\"results_file\":{\"name\":" + string_text(record.results_name);
  text += ",\"path\":" + optional_text(record.results_path);
  text += ",\"size\":" +
          (record.results_size ? std::to_string(*record.results_size) : std::string("null"));
  text += ",\"sha256\":" + optional_text(record.results_sha256) + "}";
  text += ",\"finished\":" + string_text(record.finished);
  text += ",\"status\":" + std::to_string(record.status);
  text += ",\"error\":" + optional_text(record.error);
  text += "}\n";
  put(text);
  flush();
}

}  // namespace calreg
