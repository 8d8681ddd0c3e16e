// The document's values that are put out whole: each is dumped by
// nlohmann-json into a string of its own. Floats (the readings and the
// line) go out as floats, so that their text is the shortest that reads
// back to the same float; statistics as doubles.
#include "layouts/json_values.h"

#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "reading/analysis_state.h"

namespace calreg {

namespace {

// One serializer of each number type and the values they are handed,
// made once for the thread: a report's few dozen values cost no
// serializer (with its indent string) each. Bytes that are no UTF-8 (a
// host name, an argument) become U+FFFD.
struct ValueText {
  // Both adapters write to `out`, so it is declared ahead of the serializers built over it.
  ValueText()
      : doubles(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                Json::error_handler_t::replace),
        floats(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
               FloatJson::error_handler_t::replace) {}
  std::string out;
  nlohmann::detail::serializer<Json> doubles;
  nlohmann::detail::serializer<FloatJson> floats;
  // Starting as a string fixes the value's type: get_ref in string_text() throws on any other. The
  // two numbers below are preset for the same reason, as get_ptr gives null for another type.
  Json text = std::string();
  Json number = 0.0;
  FloatJson float_number = 0.0f;
};

// Dumping appends, so the previous value's text is cleared first. Calls on one thread share the
// buffer, so a caller copies its text out before asking again.
ValueText& value_text() {
  thread_local ValueText maker;
  maker.out.clear();
  return maker;
}

}  // namespace

std::string string_text(std::string_view text) {
  ValueText& maker = value_text();
  maker.text.get_ref<std::string&>().assign(text);
  // Neither pretty printing nor ASCII escaping is asked for: valid UTF-8 beyond ASCII goes out as
  // its own bytes.
  maker.doubles.dump(maker.text, false, false, 0);
  return maker.out;
}

std::string float_text(float value) {
  // JSON has no text for NaN or an infinity.
  if (!std::isfinite(value)) return "null";
  ValueText& maker = value_text();
  *maker.float_number.get_ptr<FloatJson::number_float_t*>() = value;
  // The float serializer writes 0.1f as 0.1; widened to a double it would come out as
  // 0.10000000149011612.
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

std::string_view without_padding(std::string_view name) {
  // Line ends go only from the back, and tabs from neither end: " Blank \r\n" becomes "Blank". A
  // name of blanks alone ends up empty. The result is a view into the caller's text, not a copy.
  while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\r'))
    name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

std::string_view warning_body(std::string_view text) {
  constexpr std::string_view kMark = ">>> WARNING: ";
  // Bells, tabs and blanks go in whatever order they come, then the mark once if it follows:
  // "\a\t>>> WARNING: low r\r\n" becomes "low r". Text without the mark keeps its wording.
  while (!text.empty() && (text.front() == '\a' || text.front() == '\t' || text.front() == ' '))
    text.remove_prefix(1);
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string reading_value(const Reading& reading) {
  return is_usable(reading.kind) ? float_text(reading.value) : "null";
}

ReadingKind point_reading(const CalibrationPointRecord& point) {
  // The concentration is asked first: if it has a decimal comma and the absorbance is out of
  // range, the point reads as a decimal comma. A plain number comes back only when both fields
  // hold one.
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
  // Widened before squaring, so r2 is worked out and written as a double while r keeps its short
  // float text: 0.5 gives 0.25.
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

// The keys are the same whether or not the statistics are available: the gap, alpha and counts are
// written either way, and the computed values turn into null, so a reader need not test for
// missing keys.
std::string statistics_text(const CalibrationStatistics& s) {
  const bool available = s.available();
  std::string text = "{\"available\":" + std::string(available ? "true" : "false");
  text += ",\"gap\":" + optional_text(gap_text(s.gap));
  text += ",\"alpha\":" + double_text(s.alpha);
  text += ",\"points\":" + std::to_string(s.points);
  text += ",\"freedom\":" + std::to_string(s.freedom);
  for (const auto& [key, value] : kStatisticsValues)
    text += ",\"" + std::string(key) + "\":" + (available ? double_text(s.*value) : "null");
  // x_q has a condition of its own: it can be missing while the other statistics are available.
  text += ",\"x_q\":" + (available && s.x_q_found ? double_text(s.x_q) : std::string("null"));
  return text + "}";
}

std::string acceptance_text(const CalibrationAcceptance& acceptance, int point_count) {
  // Without a verdict the computed figures become null, but the limits they would be held to are
  // still written.
  const bool judged = acceptance.verdict != Verdict::not_available;
  std::string text = "{\"verdict\":" + string_text(verdict_text(acceptance.verdict));
  text += ",\"min_r\":" + double_text(acceptance.min_r);
  text += ",\"max_deviation\":" + double_text(acceptance.max_deviation);
  text += ",\"r\":" + (judged ? double_text(acceptance.r) : std::string("null"));
  text += ",\"r2\":" + (judged ? double_text(acceptance.r2) : std::string("null"));
  text += ",\"standards\":[";
  // At most five standards are listed: a count of 7 gives 5 entries, 3 gives 3, and zero or less
  // leaves the array empty.
  const int count = point_count < 5 ? point_count : 5;
  for (int i = 0; i < count; ++i) {
    const StandardCheck& check = acceptance.points[static_cast<std::size_t>(i)];
    if (i > 0) text += ',';
    text += "{\"back_calculated\":" + (judged ? float_text(check.back_calculated) : "null");
    // A judged standard may still have no deviation, so both are tested before the optional is
    // read.
    text += ",\"deviation\":" +
            (judged && check.deviation ? double_text(*check.deviation) : std::string("null"));
    text += '}';
  }
  text += "],\"r_below_limit\":" + std::string(acceptance.r_below_limit ? "true" : "false");
  // A negative index stands for no worst point, and then its deviation is null too; this does not
  // depend on the verdict.
  text += ",\"worst_point\":" +
          (acceptance.worst_point >= 0 ? std::to_string(acceptance.worst_point) : "null");
  text += ",\"worst_deviation\":" + (acceptance.worst_point >= 0
                                         ? double_text(acceptance.worst_deviation)
                                         : std::string("null"));
  return text + "}";
}

std::string settings_text(const RunSettings& settings) {
  std::string text = "{\"layout\":";
  // Both names carry their quotes in the literal and hold nothing to escape, so they skip
  // string_text().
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

std::string_view reading_text(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::number: return "number";
    case ReadingKind::no_number: return "no number";
    case ReadingKind::out_of_range: return "out of range";
    case ReadingKind::decimal_comma: return "decimal comma";
    case ReadingKind::begun_left: return "before its column";
  }
  // Reached only by a value outside the enumerators; it then reads like a field without a number.
  return "no number";
}

std::string iso_time(const LocalTime& time) {
  // The offset is cut to whole minutes, and its sign is taken apart so that hours and minutes both
  // print without one: 7200 gives 120 and "+02:00", -12600 gives -210 and "-03:30".
  const int offset = time.utc_offset / 60;
  const int magnitude = offset < 0 ? -offset : offset;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute, time.second,
                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace calreg
