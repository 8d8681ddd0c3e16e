// The clock and the country: local time, and the country record's date
// order and time format read from the locale.
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/posix_host.h"

namespace calreg {

namespace {

LocalTime local_time_of(std::time_t moment) {
  struct tm broken_down {};
  localtime_r(&moment, &broken_down);
  LocalTime time;
  time.year = broken_down.tm_year + 1900;
  time.month = broken_down.tm_mon + 1;
  time.day = broken_down.tm_mday;
  time.weekday = broken_down.tm_wday;
  time.hour = broken_down.tm_hour;
  time.minute = broken_down.tm_min;
  time.second = broken_down.tm_sec;
  time.utc_offset = static_cast<int>(broken_down.tm_gmtoff);
  return time;
}

}  // namespace

LocalTime PosixHost::local_time() { return local_time_of(std::time(nullptr)); }

LocalTime PosixHost::local_time_at(std::int64_t seconds) {
  return local_time_of(static_cast<std::time_t>(seconds));
}

CountryQuery PosixHost::query_country() {
  // Cleared first because setlocale need not set errno on failure, and an older value would be
  // reported as the cause; ENOENT fills in when it stays 0.
  errno = 0;
  // The empty name selects the locale from the environment. This must come before nl_langinfo,
  // which reads the LC_TIME set here.
  if (std::setlocale(LC_TIME, "") == nullptr) {
    CountryQuery failed;
    failed.error_number = errno != 0 ? errno : ENOENT;
    error_ = failed.error_number;
    return failed;
  }
  return country_from_formats(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
}

namespace {

// One conversion of a strftime format: its letter and where it ends.
struct Conversion {
  char letter;
  std::size_t end;
};

// Flags, width and an E or O modifier are skipped, so "%-d" yields 'd'. "%d.%m" yields 'd' ending
// at 2 and 'm' ending at 5; "%%" is passed over as a pair.
std::vector<Conversion> conversions_of(std::string_view format) {
  std::vector<Conversion> conversions;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // strchr also matches the terminating NUL of its list, hence the separate test for '\0'.
    while (j < format.size() && std::strchr("_-0^#", format[j]) != nullptr &&
           format[j] != '\0')
      ++j;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
    if (j >= format.size()) break;
    if (format[j] != '%') conversions.push_back(Conversion{format[j], j + 1});
    i = j + 1;
  }
  return conversions;
}

int date_order_of(std::string_view date_format) {
  std::string order;
  auto note = [&order](char field) {
    // Only a field's first appearance counts, so a repeated one cannot spoil the comparison below.
    if (order.find(field) == std::string::npos) order += field;
  };
  for (const Conversion& conversion : conversions_of(date_format)) {
    switch (conversion.letter) {
      case 'd': case 'e': note('d'); break;
      case 'm': case 'b': case 'B': case 'h': note('m'); break;
      case 'y': case 'Y': note('y'); break;
      case 'D': note('m'); note('d'); note('y'); break;
      case 'F': note('y'); note('m'); note('d'); break;
      default: break;
    }
  }
  if (order == "dmy") return 1;
  if (order == "ymd") return 2;
  // Month-day-year, and also the fallback for formats that lack a field or use another order.
  return 0;
}

}  // namespace

// "%H:%M:%S" gives the 24-hour clock and ':', taken from the byte at the end of %H; "%I.%M %p"
// leaves time_format at 0 and gives '.'.
CountryQuery country_from_formats(std::string_view date_format,
                                  std::string_view time_format) {
  CountryQuery query;
  query.ok = true;
  query.date_order = date_order_of(date_format);

  bool separator_found = false;
  for (const Conversion& conversion : conversions_of(time_format)) {
    char letter = conversion.letter;
    if (letter == 'H' || letter == 'k' || letter == 'T' || letter == 'R')
      query.time_format = 1;
    // The loop goes on after the separator is settled, since a later conversion may still show a
    // 24-hour clock.
    if (separator_found) continue;
    if (letter == 'T' || letter == 'R' || letter == 'r') {
      query.time_separator = ':';
      separator_found = true;
    } else if (letter == 'H' || letter == 'k' || letter == 'I' || letter == 'l') {
      // Set even if no usable byte follows: the first hour conversion decides, and the separator
      // then stays 0 for none.
      separator_found = true;
      if (conversion.end < time_format.size()) {
        unsigned char next = static_cast<unsigned char>(time_format[conversion.end]);
        // A multibyte character or a further conversion is no separator.
        bool printable = next >= 0x20 && next <= 0x7E && next != '%';
        if (printable) query.time_separator = static_cast<char>(next);
      }
    }
  }
  return query;
}

}  // namespace calreg
