// The country information and the time stamp made from it: day, month and
// year in the country's order, its 12- or 24-hour clock and its time
// separator, with English day and month names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace calreg {

// The 34-byte country record, laid out as the system's record; three of
// its fields are used.
struct CountryInfo {
  std::uint8_t record[34] = {};

  int date_order() const;          // offset 0, 16-bit
  std::string time_separator() const;  // offset 13, NUL-terminated, 2 bytes
  int time_format() const;         // offset 17, 8-bit

  void set_date_order(int order);
  void set_time_separator(char separator);
  void set_time_format(int format);
};

// Fills `info` from the host's country query; on failure writes
// "\nSTRUTILS: <error text>\n" to the error stream and leaves it all zero.
void load_country_info(Host& host, CountryInfo& info);

// The clock time, at most 11 characters.
std::string format_clock_time(const CountryInfo& info, const LocalTime& time);
// The whole stamp, at most 39 characters.
std::string format_time_stamp(const CountryInfo& info, const LocalTime& time);

}  // namespace calreg
