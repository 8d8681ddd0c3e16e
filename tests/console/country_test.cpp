// The country record's fields, its loading, and the time stamp built from
// it in its fixed buffers.
#include "console/country.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/stub_host.h"

namespace calreg {
namespace {


// Builds country records and local times by hand and checks the text that the stamp and clock
// formatters make of them. Two small helpers feed tables of cases, each holding the settings, the
// time and the exact string expected. The settings live in the record as raw bytes, so their
// offsets are pinned first. The last tests fill the record through a stub host, once with success
// and once with failure.
CountryInfo country(int date_order, int time_format, char separator) {
  CountryInfo info;
  info.set_date_order(date_order);
  info.set_time_format(time_format);
  info.set_time_separator(separator);
  return info;
}

// The weekday is passed in, with 0 for Sunday, and not worked out from the date.
LocalTime at(int year, int month, int day, int weekday, int hour, int minute, int second) {
  return LocalTime{year, month, day, weekday, hour, minute, second};
}

TEST(CountryInfo, FieldsSitAtTheirOffsets) {
  CountryInfo info = country(2, 1, '.');
  EXPECT_EQ(info.record[0], 2);
  EXPECT_EQ(info.record[1], 0);
  EXPECT_EQ(info.record[13], '.');
  EXPECT_EQ(info.record[14], 0);
  EXPECT_EQ(info.record[17], 1);
  EXPECT_EQ(info.date_order(), 2);
  EXPECT_EQ(info.time_separator(), ".");
  EXPECT_EQ(info.time_format(), 1);

  // The date order is a little-endian 16-bit number.
  info.record[1] = 1;
  // The low byte is still 2 and the high byte is now 1, so the value is 2 + 1 * 256 = 258.
  EXPECT_EQ(info.date_order(), 258);
  EXPECT_EQ(CountryInfo{}.time_separator(), "");
}

struct StampCase {
  int date_order;
  int time_format;
  char separator;
  LocalTime time;
  const char* expected;
};

class TimeStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimeStampTest, FollowsTheCountry) {
  const StampCase& c = GetParam();
  EXPECT_EQ(format_time_stamp(country(c.date_order, c.time_format, c.separator), c.time),
            c.expected);
}

// Hour 22 on the 12-hour clock gives 10 PM, and 14 without a separator gives 020509 PM. With the
// five-digit year the full text would be 40 characters, so the M of the mark is lost.
INSTANTIATE_TEST_SUITE_P(
    Countries, TimeStampTest,
    ::testing::Values(
        StampCase{0, 0, ':', at(1997, 9, 24, 3, 22, 30, 15),
                  "Wednesday September 24 1997 10:30:15 PM"},
        StampCase{1, 1, '.', at(1997, 10, 3, 5, 9, 5, 0), "Friday 03 October 1997 09.05.00"},
        StampCase{2, 1, ':', at(1998, 1, 5, 1, 23, 59, 59), "Monday 1998 January 05 23:59:59"},
        // What a failed country query leaves.
        StampCase{0, 0, '\0', at(1998, 2, 1, 0, 14, 5, 9), "Sunday February 01 1998 020509 PM"},
        // An unknown order is month, day, year.
        StampCase{7, 1, ':', at(1998, 2, 1, 0, 14, 5, 9), "Sunday February 01 1998 14:05:09"},
        StampCase{-1, 1, ':', at(1998, 2, 1, 0, 14, 5, 9), "Sunday February 01 1998 14:05:09"},
        // Any format but 1 is the 12-hour clock.
        StampCase{1, 2, ':', at(1998, 2, 1, 0, 0, 0, 0), "Sunday 01 February 1998 12:00:00 AM"},
        // Cut at 39 characters, inside the mark if need be.
        StampCase{0, 0, ':', at(12345, 9, 24, 3, 22, 30, 15),
                  "Wednesday September 24 12345 10:30:15 P"}));

// Wednesday and September are the longest names; with a four-digit year and the 12-hour mark they
// fill the 39 characters exactly, in either order of day and month.
TEST(TimeStamp, LongestStampComesOutWhole) {
  std::string stamp = format_time_stamp(country(0, 0, ':'), at(1997, 9, 24, 3, 22, 30, 15));
  EXPECT_EQ(stamp.size(), 39u);
  stamp = format_time_stamp(country(1, 0, ':'), at(1997, 9, 24, 3, 22, 30, 15));
  EXPECT_EQ(stamp, "Wednesday 24 September 1997 10:30:15 PM");
}

struct ClockCase {
  int time_format;
  int hour;
  int minute;
  int second;
  const char* expected;
};

class ClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTest, HoursOfTheClock) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(format_clock_time(country(0, c.time_format, ':'),
                              at(1997, 9, 24, 3, c.hour, c.minute, c.second)),
            c.expected);
}

// Hours 0 and 12 both show as 12 and differ only in the mark, 13 wraps to 01, and the 24-hour
// clock keeps 00.
INSTANTIATE_TEST_SUITE_P(
    Hours, ClockTest,
    ::testing::Values(ClockCase{0, 0, 30, 15, "12:30:15 AM"}, ClockCase{0, 11, 59, 59, "11:59:59 AM"},
                      ClockCase{0, 12, 0, 0, "12:00:00 PM"}, ClockCase{0, 13, 5, 0, "01:05:00 PM"},
                      ClockCase{0, 23, 59, 59, "11:59:59 PM"}, ClockCase{1, 0, 30, 15, "00:30:15"},
                      ClockCase{1, 13, 5, 0, "13:05:00"}));

TEST(ClockTime, SeparatorStandsTwiceInTheClockOnly) {
  CountryInfo info = country(1, 1, '.');
  EXPECT_EQ(format_clock_time(info, at(1997, 10, 3, 5, 9, 5, 0)), "09.05.00");
  std::string stamp = format_time_stamp(info, at(1997, 10, 3, 5, 9, 5, 0));
  // The date parts are joined by blanks, so the first dot must come right after the hour, at index
  // 25.
  EXPECT_EQ(stamp.find('.'), std::string("Friday 03 October 1997 09").size());
}

TEST(LoadCountryInfo, FillsTheRecord) {
  testing::StubHost host;
  host.country = {true, 1, '.', 1, 0};
  CountryInfo info;
  load_country_info(host, info);
  EXPECT_EQ(info.date_order(), 1);
  EXPECT_EQ(info.time_separator(), ".");
  EXPECT_EQ(info.time_format(), 1);
  EXPECT_EQ(host.err, "");
}

TEST(LoadCountryInfo, FailedQueryIsReportedAndLeavesZero) {
  testing::StubHost host;
  // The stub carries usable settings beside the failure, so the zero record below shows that none
  // of them got through; the final 2 is the error number whose text is expected.
  host.country = {false, 1, '.', 1, 2};
  CountryInfo info;
  load_country_info(host, info);
  EXPECT_EQ(host.err, "\nSTRUTILS: No such file or directory\n");
  EXPECT_EQ(host.out, "");
  const CountryInfo zero;
  EXPECT_EQ(std::memcmp(info.record, zero.record, sizeof zero.record), 0);
  EXPECT_EQ(format_time_stamp(info, at(1998, 2, 1, 0, 14, 5, 9)),
            "Sunday February 01 1998 020509 PM");
}

}  // namespace
}  // namespace calreg
