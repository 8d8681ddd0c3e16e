// The document is put out piece by piece: each value or small object is
// dumped by nlohmann-json, the brackets around the arrays that grow
// (reports, samples) are written as they open and close. Floats (the
// readings and the line) go out as floats, so that their text is the
// shortest that reads back to the same float; statistics as doubles.
#include "layouts/json_document.h"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "reading/analysis_state.h"
#include "reading/placeholder.h"

namespace calreg {

// One serializer of each number type, writing into the document's
// scratch text, and the values they are handed: a sample costs no
// allocation of its own.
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
      serializers_(std::make_unique<Serializers>(scratch_)),
      sample_texts_(2 * kSampleTextSets) {}

JsonDocument::~JsonDocument() = default;

// Straight into the writer's buffer, in pieces it takes whole.
void JsonDocument::put(std::string_view text) {
  while (!text.empty()) {
    const std::size_t size = std::min(text.size(), kTextBlockSize);
    char* room = text_.reserve(size);
    std::memcpy(room, text.data(), size);
    text_.commit(room + size);
    text.remove_prefix(size);
  }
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
    scratch_ += "null";
    return;
  }
  *serializers_->float_number.get_ptr<FloatJson::number_float_t*>() = value;
  serializers_->floats.dump(serializers_->float_number, false, false, 0);
}

void JsonDocument::put_double(double value) {
  if (!std::isfinite(value)) {
    scratch_ += "null";
    return;
  }
  *serializers_->number.get_ptr<Json::number_float_t*>() = value;
  serializers_->doubles.dump(serializers_->number, false, false, 0);
}

std::uint64_t JsonDocument::mark() const { return text_.mark(); }

bool JsonDocument::take_back_to(std::uint64_t mark) { return text_.take_back(mark); }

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
// gives them, made once. A new one is made in the scratch text, then kept
// in the slot's own storage: a run of short reports, whose values rarely
// repeat, costs no allocation a sample.
std::string_view JsonDocument::sample_text(const SampleRecord& record) {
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
  if (set[0].same_values(key)) return set[0].text();
  if (set[1].same_values(key)) {
    std::swap(set[0], set[1]);
    return set[0].text();
  }
  std::swap(set[0], set[1]);  // the older one goes
  scratch_.assign(",\"absorbance\":");
  if (is_usable(record.absorbance.kind))
    put_float(record.absorbance.value);
  else
    scratch_ += "null";
  scratch_ += ",\"concentration\":";
  put_float(record.concentration);
  scratch_ += ",\"u\":";
  if (record.uncertainty)
    put_double(*record.uncertainty);
  else
    scratch_ += "null";
  scratch_ += ",\"flag\":";
  if (record.flag == SampleFlag::none)
    scratch_ += "null";
  else
    put_string(flag_text(record.flag));
  scratch_ += ",\"reading\":";
  put_string(reading_text(record.absorbance.kind));
  scratch_ += '}';
  SampleText& slot = set[0];
  if (scratch_.size() > UINT16_MAX) return scratch_;  // not kept
  if (scratch_.size() > slot.room) {
    slot.storage = std::make_unique_for_overwrite<char[]>(scratch_.size());
    slot.room = static_cast<std::uint16_t>(scratch_.size());
  }
  std::memcpy(slot.storage.get(), scratch_.data(), scratch_.size());
  key.size = static_cast<std::uint16_t>(scratch_.size());
  key.room = slot.room;
  key.storage = std::move(slot.storage);
  slot = std::move(key);
  return slot.text();
}

// A name that needs no escaping goes between quotes as it stands; any
// other is put out by nlohmann-json. The sample's text is made in the
// writer's buffer in one piece.
void JsonDocument::sample(const SampleRecord& record) {
  if (stage_ != Stage::samples) return;
  const std::string_view opening = first_sample_ ? "\n{\"name\":" : ",\n{\"name\":";
  first_sample_ = false;
  const std::string_view values = sample_text(record);
  std::string_view name = without_padding(record.name);
  const bool quoted = !stands_as_is(name);  // no placeholder either: DEL is not printable
  if (quoted) {
    scratch_.clear();
    put_shown_string(name);
    name = scratch_;
  }
  const std::size_t size = opening.size() + name.size() + values.size() + (quoted ? 0 : 2);
  if (size > kTextBlockSize) {
    put(opening);
    if (!quoted) put("\"");
    put(name);
    if (!quoted) put("\"");
    put(values);
    return;
  }
  char* out = text_.reserve(size);
  std::memcpy(out, opening.data(), opening.size());
  out += opening.size();
  if (!quoted) *out++ = '"';
  std::memcpy(out, name.data(), name.size());
  out += name.size();
  if (!quoted) *out++ = '"';
  std::memcpy(out, values.data(), values.size());
  text_.commit(out + values.size());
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
}

}  // namespace calreg
