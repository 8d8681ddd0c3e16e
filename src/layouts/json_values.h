// The JSON text of the results document's values: strings, numbers, the
// line, the statistics, the acceptance, the settings, each dumped whole by
// nlohmann-json (escaped, and with bytes that are no UTF-8 as U+FFFD).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/host.h"
#include "reading/run_records.h"

namespace calreg {

using Json = nlohmann::ordered_json;
// The same with float numbers: a float's shortest text, not its double's.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;

// A string, quoted and escaped.
std::string string_text(std::string_view text);
// Whether nlohmann-json puts `text` out as it stands: every byte printable
// ASCII (a space to a tilde) but the quote and the backslash. Such a text
// may go between quotes without the library.
inline bool stands_as_is(std::string_view text) {
  bool plain = true;
  for (char c : text) plain &= c >= ' ' && c <= '~' && c != '"' && c != '\\';
  return plain;
}

// A float's shortest text that reads back to it; null when not finite.
std::string float_text(float value);
// The same for a double.
std::string double_text(double value);
// A string, or null when it is empty.
std::string optional_text(std::string_view text);

// A name without the blanks that pad its field.
std::string_view without_padding(std::string_view name);
// A warning's text without the console's bell, indent and line end.
std::string_view warning_body(std::string_view text);

// A field's value: its number, or null when it holds no usable one.
std::string reading_value(const Reading& reading);
// A point reads as its first field that held no plain number.
ReadingKind point_reading(const CalibrationPointRecord& point);
// Why a report has no line, as the document names it; empty when it has one.
std::string_view no_line_text(LineGap gap);
// The line (slope, intercept, r, r², points), or null when there is none.
std::string line_text(const LineRecord& record);
std::string statistics_text(const CalibrationStatistics& s);
std::string acceptance_text(const CalibrationAcceptance& acceptance, int point_count);
std::string settings_text(const RunSettings& settings);

// The reading of a field as the document names it: "number", "no number",
// "out of range", "decimal comma", "before its column".
std::string_view reading_text(ReadingKind kind);

// A local time as ISO 8601 with its offset from UTC, to the second:
// "1997-09-24T22:30:15+02:00".
std::string iso_time(const LocalTime& time);

}  // namespace calreg
