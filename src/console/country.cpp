// The country record and the time stamp. The stamp is built in the small
// fixed buffers a DOS program would use: each step writes at most one
// character less than its buffer and cuts what does not fit, so the texts
// come out exactly as long as those buffers allow. The formatting is our
// own small strftime, so the day and month names are English whatever
// the locale.
#include "console/country.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace calreg {

namespace {

constexpr std::size_t kOffsetDateOrder = 0;
constexpr std::size_t kOffsetTimeSeparator = 13;
constexpr std::size_t kOffsetTimeFormat = 17;

constexpr std::size_t kClockPatternSize = 12;
constexpr std::size_t kClockTextSize = 12;
constexpr std::size_t kStampPatternSize = 26;
constexpr std::size_t kStampSize = 40;

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};

// A text that keeps at most `limit` characters and drops the rest.
class BoundedText {
 public:
  explicit BoundedText(std::size_t buffer_size) : limit_(buffer_size - 1) {}
  void add(std::string_view part) {
    std::size_t room = limit_ - text_.size();
    text_.append(part.substr(0, room));
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  std::string take() { return std::move(text_); }

 private:
  std::size_t limit_;
  std::string text_;
};

std::string two_digits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

std::string_view day_name(int weekday) {
  return weekday >= 0 && weekday < 7 ? kDayNames[weekday] : "?";
}

std::string_view month_name(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "?";
}

int twelve_hour(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

// strftime in the POSIX locale for the conversions the stamp uses; any
// other mark passes through as written.
std::string format_time(std::string_view pattern, const LocalTime& time,
                        std::size_t buffer_size) {
  BoundedText out(buffer_size);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out.add(pattern[i]);
      continue;
    }
    char mark = pattern[++i];
    switch (mark) {
      case 'A': out.add(day_name(time.weekday)); break;
      case 'B': out.add(month_name(time.month)); break;
      case 'd': out.add(two_digits(time.day)); break;
      case 'Y': out.add(std::to_string(time.year)); break;
      case 'H': out.add(two_digits(time.hour)); break;
      case 'I': out.add(two_digits(twelve_hour(time.hour))); break;
      case 'M': out.add(two_digits(time.minute)); break;
      case 'S': out.add(two_digits(time.second)); break;
      case 'p': out.add(time.hour < 12 ? "AM" : "PM"); break;
      case '%': out.add('%'); break;
      default:
        out.add('%');
        out.add(mark);
        break;
    }
  }
  return out.take();
}

// printf's "%s" substitution of the separator into both places of the
// clock template ("%%" standing for a literal "%").
std::string clock_pattern(const CountryInfo& info) {
  std::string_view template_text =
      info.time_format() == 1 ? "%%H%s%%M%s%%S" : "%%I%s%%M%s%%S %%p";
  std::string separator = info.time_separator();
  BoundedText out(kClockPatternSize);
  for (std::size_t i = 0; i < template_text.size(); ++i) {
    if (template_text[i] == '%' && i + 1 < template_text.size()) {
      char mark = template_text[++i];
      if (mark == 's') out.add(separator);
      else out.add(mark);  // "%%"
      continue;
    }
    out.add(template_text[i]);
  }
  return out.take();
}

std::string_view date_pattern(int date_order) {
  switch (date_order) {
    case 1: return "%A %d %B %Y ";
    case 2: return "%A %Y %B %d ";
    default: return "%A %B %d %Y ";
  }
}

}  // namespace

int CountryInfo::date_order() const {
  return static_cast<std::int16_t>(record[kOffsetDateOrder] |
                                   record[kOffsetDateOrder + 1] << 8);
}

std::string CountryInfo::time_separator() const {
  char c = static_cast<char>(record[kOffsetTimeSeparator]);
  return c == '\0' ? std::string() : std::string(1, c);
}

int CountryInfo::time_format() const { return record[kOffsetTimeFormat]; }

void CountryInfo::set_date_order(int order) {
  record[kOffsetDateOrder] = static_cast<std::uint8_t>(order & 0xFF);
  record[kOffsetDateOrder + 1] = static_cast<std::uint8_t>((order >> 8) & 0xFF);
}

void CountryInfo::set_time_separator(char separator) {
  record[kOffsetTimeSeparator] = static_cast<std::uint8_t>(separator);
  record[kOffsetTimeSeparator + 1] = 0;
}

void CountryInfo::set_time_format(int format) {
  record[kOffsetTimeFormat] = static_cast<std::uint8_t>(format);
}

void load_country_info(Host& host, CountryInfo& info) {
  CountryQuery query = host.query_country();
  if (!query.ok) {
    host.write_console(ConsoleStream::error,
                       "\nSTRUTILS: " + host.error_text(query.error_number) + "\n");
    info = CountryInfo{};
    return;
  }
  info.set_date_order(query.date_order);
  info.set_time_separator(query.time_separator);
  info.set_time_format(query.time_format);
}

std::string format_clock_time(const CountryInfo& info, const LocalTime& time) {
  return format_time(clock_pattern(info), time, kClockTextSize);
}

std::string format_time_stamp(const CountryInfo& info, const LocalTime& time) {
  BoundedText pattern(kStampPatternSize);
  pattern.add(date_pattern(info.date_order()));
  pattern.add(format_clock_time(info, time));
  return format_time(pattern.take(), time, kStampSize);
}

}  // namespace calreg
