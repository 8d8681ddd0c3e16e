// The long table. Everything a row repeats from its report is built once
// when the report begins and when its line is known; a sample's row then
// only adds its name and numbers, straight in the results file's buffer:
// a run may have millions of rows, and none of them needs an allocation.
#include "layouts/long_table.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration/acceptance.h"
#include "calibration/statistics.h"
#include "layouts/fixed_text.h"
#include "layouts/results_rows.h"
#include "platform/dos_path.h"

namespace calreg {

using results_rows::c_text;

namespace {

// The unit of a calibration heading that names none.
constexpr std::string_view kDefaultUnit = "mg/L";

bool is_padding(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A text as a field shows it: up to a NUL, without the blanks that pad it
// in its report (or the line end a header field may hold).
std::string_view unpadded(std::string_view text) {
  text = c_text(text);
  while (!text.empty() && is_padding(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_padding(text.back())) text.remove_suffix(1);
  return text;
}

// A plain loop: every row asks it of its sample's name.
bool needs_quotes(std::string_view text) {
  for (char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// The most a text field can take: every character a doubled quote, and
// the two quotes around it.
std::size_t field_room(std::string_view text) { return 2 * text.size() + 2; }

// RFC 4180: a field that holds a comma, a quote or a line end is quoted,
// its quotes doubled; any other is written as it stands.
char* write_text_field(char* out, std::string_view text) {
  if (!needs_quotes(text)) {
    // An empty field may have no storage at all.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  for (char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// What a byte of a sample's name is to its field: padding at either end,
// a reason for quotes inside (a line end is both), or the name's end.
enum NameByte : unsigned char { kPlainByte = 0, kPadByte = 1, kQuoteByte = 2, kEndByte = 4 };

constexpr std::array<unsigned char, 256> kNameBytes = [] {
  std::array<unsigned char, 256> bytes{};
  bytes[' '] = bytes['\t'] = kPadByte;
  bytes['\r'] = bytes['\n'] = kPadByte | kQuoteByte;
  bytes[','] = bytes['"'] = kQuoteByte;
  bytes[0] = kEndByte;
  return bytes;
}();

unsigned char name_byte(char c) { return kNameBytes[static_cast<unsigned char>(c)]; }

// A sample's name as its field, the hot path of every row: a name without
// a NUL or anything to quote is its text without the padding; any other
// is cut at its NUL before the padding goes, and quoted where it needs it.
char* write_name_field(char* out, std::string_view name) {
  std::string_view text = name;
  while (!text.empty() && (name_byte(text.back()) & kPadByte)) text.remove_suffix(1);
  while (!text.empty() && (name_byte(text.front()) & kPadByte)) text.remove_prefix(1);
  unsigned char seen = kPlainByte;
  for (char c : text) seen |= name_byte(c);
  if ((seen & (kQuoteByte | kEndByte)) != 0) return write_text_field(out, unpadded(name));
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void append_text_field(std::string& out, std::string_view text) {
  std::size_t start = out.size();
  out.resize(start + field_room(text));
  char* end = write_text_field(out.data() + start, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// A value the report gives none for is an empty field.
char* write_number_field(char* out, double value, int precision) {
  if (!std::isfinite(value)) return out;
  return write_fixed_field(out, value, 0, precision);
}

// The shortest text that reads back as the same float: the line's own
// values, not their display digits.
void append_shortest(std::string& out, float value) {
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// The local time a report was read, as a spreadsheet reads a date and a
// time: 2026-12-29 14:05:09.
std::string report_time(const LocalTime& time) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year,
                             time.month, time.day, time.hour, time.minute, time.second);
  return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

// Without --stats a row still names a sample that has no result because
// of its reading or its report's line.
SampleFlag reading_flag(const SampleRecord& record, bool line_fitted) {
  if (!has_usable_number(record.absorbance.kind)) return SampleFlag::no_reading;
  if (record.absorbance.kind == ReadingKind::decimal_comma) return SampleFlag::comma;
  if (!line_fitted) return SampleFlag::no_line;
  return SampleFlag::none;
}

// Text whose line ends are already CR LF, through the writer's buffer.
void write_raw(TextWriter& output, const char* text, std::size_t size) {
  while (size > 0) {
    std::size_t part = size < kTextBlockSize ? size : kTextBlockSize;
    char* out = output.reserve(part);
    std::memcpy(out, text, part);
    output.commit(out + part);
    text += part;
    size -= part;
  }
}

// The numbers of a row repeat: an instrument prints absorbances with three
// decimals, so even millions of rows hold a few thousand distinct ones, and
// within a report the same absorbance gives the same concentration.
constexpr std::size_t kKeptSets = 4096;  // a power of two: 512 KiB

}  // namespace

LongTable::LongTable(TextWriter& output, const RunSettings& settings, Host& host)
    : output_(output), settings_(settings), host_(host), kept_(kKeptSets) {}

char* LongTable::write_numbers(char* out, float absorbance, float concentration) {
  const std::uint64_t values =
      static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(absorbance)) << 32 |
      std::bit_cast<std::uint32_t>(concentration);
  KeptNumbers* set = kept_[(values * 0x9E3779B97F4A7C15u) >> 40 & (kKeptSets - 1)].ways;
  for (int way = 0; way < 2; ++way) {
    if (set[way].length != 0 && set[way].values == values) {
      std::memcpy(out, set[way].text, sizeof set[way].text);
      return out + set[way].length;
    }
  }
  char* start = out;
  out = write_number_field(out, absorbance, settings_.abs_precision);
  *out++ = ',';
  out = write_number_field(out, concentration, settings_.conc_precision);
  const std::size_t length = static_cast<std::size_t>(out - start);
  if (length <= sizeof set[0].text) {
    set[1] = set[0];
    set[0].values = values;
    set[0].length = static_cast<std::uint8_t>(length);
    std::memcpy(set[0].text, start, length);
  }
  return out;
}

void LongTable::write_header_unless_there() {
  if (header_end_ && output_.mark() >= *header_end_) return;
  std::string header(kLongTableHeader);
  header += "\r\n";
  write_raw(output_, header.data(), header.size());
  header_end_ = output_.mark();
}

void LongTable::finish() { write_header_unless_there(); }

void LongTable::report_begins(const ReportBegins& record) {
  write_header_unless_there();
  const ReportHeader& header = record.header;
  report_fields_.clear();
  // The name as REPORT FILE shows it: a blank at its end is part of it.
  append_text_field(report_fields_, printable_name(record.report_path));
  report_fields_ += ',';
  append_text_field(report_fields_, unpadded(header.batch_name));
  report_fields_ += ',';
  append_text_field(report_fields_, unpadded(header.batch_date));
  report_fields_ += ',';
  append_text_field(report_fields_, unpadded(header.operator_name));
  report_fields_ += ',';
  report_fields_ += report_time(host_.local_time());
  report_fields_ += ',';
  unit_field_ = ",";
  unit_field_ += kDefaultUnit;
  line_fields_ = ",,,,0,\r\n";
  line_fitted_ = false;
  prepare_row_ends();
}

void LongTable::prepare_row_ends() {
  before_interval_ = unit_field_;
  before_interval_ += ',';
  for (std::size_t flag = 0; flag < kSampleFlagCount; ++flag) {
    std::string& end = row_ends_[flag];
    end.clear();
    if (!settings_.statistics) end = before_interval_;
    end += ',';
    end += flag_text(static_cast<SampleFlag>(flag));
    end += line_fields_;
  }
}

void LongTable::calibration_line(const LineRecord& record) {
  unit_field_ = ",";
  append_text_field(unit_field_, record.unit.empty() ? kDefaultUnit : unpadded(record.unit));
  line_fitted_ = record.gap == LineGap::none;
  line_fields_.clear();
  line_fields_ += ',';
  if (line_fitted_) {
    append_shortest(line_fields_, record.fit.slope);
    line_fields_ += ',';
    append_shortest(line_fields_, record.fit.intercept);
    line_fields_ += ',';
    append_shortest(line_fields_, record.fit.correlation);
  } else {
    line_fields_ += ",,";
  }
  line_fields_ += ',';
  line_fields_ += std::to_string(record.point_count);
  line_fields_ += ',';
  if (record.acceptance) line_fields_ += verdict_text(record.acceptance->verdict);
  line_fields_ += "\r\n";
  prepare_row_ends();
}

void LongTable::sample(const SampleRecord& record) {
  const std::string_view name = record.name;
  const SampleFlag flag =
      settings_.statistics ? record.flag : reading_flag(record, line_fitted_);
  const std::string& row_end = row_ends_[static_cast<std::size_t>(flag)];
  // Three numbers and their commas beside the repeated fields.
  const std::size_t room = report_fields_.size() + field_room(name) + 3 * (kMaxFixedText + 1) +
                           before_interval_.size() + row_end.size();
  const bool direct = room <= kTextBlockSize;
  if (!direct && row_.size() < room) row_.resize(room);
  char* const start = direct ? output_.reserve(room) : row_.data();
  char* out = start;
  std::memcpy(out, report_fields_.data(), report_fields_.size());
  out += report_fields_.size();
  out = write_name_field(out, name);
  *out++ = ',';
  // An absorbance field without a plain number shows none, as in the
  // other layouts.
  if (is_usable(record.absorbance.kind)) {
    out = write_numbers(out, record.absorbance.value, record.concentration);
  } else {
    *out++ = ',';
    out = write_number_field(out, record.concentration, settings_.conc_precision);
  }
  if (settings_.statistics) {
    std::memcpy(out, before_interval_.data(), before_interval_.size());
    out += before_interval_.size();
    if (record.uncertainty)
      out = write_significant_field(out, *record.uncertainty, 0, settings_.conc_precision);
  }
  std::memcpy(out, row_end.data(), row_end.size());
  out += row_end.size();
  if (direct)
    output_.commit(out);
  else
    write_raw(output_, start, static_cast<std::size_t>(out - start));
}

}  // namespace calreg
