// The command line: switches into RunSettings, file-name arguments into
// their two buffers, then the names completed (file_names.cpp). Also the
// usage text, the banner and the settings summary the entry shows.
#include "app/command_line.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/file_names.h"
#include "app/long_options.h"
#include "console/fatal.h"
#include "layouts/fixed_text.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "version.h"

namespace calreg {

namespace {

constexpr unsigned kMaxPageLength = 65535;  // unsigned 16 bits
constexpr unsigned kMaxPrecision = 32767;   // signed 16 bits
constexpr unsigned kDefaultPageLength = 55;
constexpr unsigned kMinPageLength = 25;
constexpr std::int16_t kDefaultAbsPrecision = 3;
constexpr std::int16_t kDefaultConcPrecision = 5;

constexpr std::string_view kSynopsis =
    "CALREG [/C] [/F] [/Pa[:c]] [/Ln] report-file[.TXT] [output-file[.REP]]\n";
// --help's synopsis names the long options too.
constexpr std::string_view kLongSynopsis =
    "CALREG [/C] [/F] [/Pa[:c]] [/Ln] [--stats] [--alpha=A] [--plot] [--long]\n"
    "       report-file[.TXT] [output-file[.REP]]\n";

// The usage text's three numbers are the defaults, never the settings read.
constexpr char kUsageFormat[] =
    "Calculates results from a printed Atomika report file.\n"
    "\n"
    "CALREG [/C] [/F] [/Pa[:c]] [/Ln] report-file[.TXT] [output-file[.REP]]\n"
    "\n"
    "  [/C]\t\tOutput will be a comma-delimited data file.\n"
    "  [/F]\t\tForce form feeds and pagination as if output were printed.\n"
    "  [/Ln]\t\tSet page length to n lines per page.  Default is %d.\n"
    "  [/Pa[:c]]\tSpecify absorbance (a) and concentration (c) precision.\n"
    "\t\tThe default is %d and %d decimal places, respectively.\n"
    "  report-file\tSource report file (REQUIRED).  Extension defaults to .TXT.\n"
    "  output-file\tCalculated results file.  By default, this will be a tabular\n"
    "\t\treport file named 'report-file'.REP.  If /C was specified,\n"
    "\t\tthe output file will be in comma-separated value format and\n"
    "\t\twill be named 'report-file'.CSV.\n";

const char kTooLong[] =
    "File name too long (at most 79 characters, 65 for the directory): ";

// On a host whose paths begin with "/", an argument like /home/lab/b7.txt
// must not be read as the switch /h.
bool is_host_path(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '/' &&
         argument.find_first_of("/\\", 1) != std::string_view::npos;
}

// The directory part as the split would take it: after leading blanks and
// an optional drive, up to and including the last separator.
std::size_t directory_length(std::string_view argument) {
  std::size_t start = argument.find_first_not_of(" \t");
  if (start == std::string_view::npos)
    return 0;
  std::string_view rest = argument.substr(start);
  if (rest.size() >= 2 && rest[1] == ':')
    rest.remove_prefix(2);
  std::size_t last = rest.find_last_of("/\\");
  return last == std::string_view::npos ? 0 : last + 1;
}

// A name that does not fit its buffer, or whose directory the split would
// cut, would name some other file: refuse it before anything is created.
void check_name_length(Host& host, const std::string& argument) {
  if (argument.size() < kNameBufferSize &&
      directory_length(argument) <= kMaxDirectory)
    return;
  fatal_error(host, kTooLong + printable_name(argument));
}

void take_file_name(Host& host, const std::string& argument,
                    std::string& report_pattern, std::string& output_name,
                    GivenNames* given) {
  // An empty argument (a script's unset variable) would hand its slot to
  // the next name: the output would be taken for the report.
  if (argument.empty()) fatal_error(host, "Empty argument.");
  if (given) {
    if (given->count == 0) given->report_argument = argument;
    if (given->count == 1) {
      given->output_argument = argument;
      given->output_named = split_path(argument).has_name;
    }
    ++given->count;
  }
  std::string* slot = nullptr;
  if (report_pattern.empty())
    slot = &report_pattern;
  else if (output_name.empty())
    slot = &output_name;
  if (slot == nullptr)
    return;  // a third name is ignored
  check_name_length(host, argument);
  *slot = argument;
}

// "/Pa[:c]": the character after the first number, whatever it is,
// separates the second.
void read_precisions(std::string_view argument, RunSettings& settings) {
  std::size_t position = 2;
  settings.abs_precision = static_cast<std::int16_t>(
      read_switch_number(argument, position, kMaxPrecision));
  if (position >= argument.size())
    return;
  ++position;
  settings.conc_precision = static_cast<std::int16_t>(
      read_switch_number(argument, position, kMaxPrecision));
}

// "/Ln": anything but a bare number of at least 25 gives the default.
void read_page_length(std::string_view argument, RunSettings& settings) {
  std::size_t position = 2;
  unsigned length = read_switch_number(argument, position, kMaxPageLength);
  if (position < argument.size() || length < kMinPageLength)
    length = kDefaultPageLength;
  settings.page_length = static_cast<std::uint16_t>(length);
}

// The banner, then the licence, as GNU tools print theirs.
// Text on the standard output that is the whole job: it succeeds only when
// it got there.
[[noreturn]] void end_after_shown_text(Host& host) {
  if (host.console_written(ConsoleStream::output)) throw ProcessExit{0};
  host.write_console(ConsoleStream::error, "\n\aError writing the standard output!\n");
  throw ProcessExit{1};
}

[[noreturn]] void show_version(Host& host) {
  host.write_console(ConsoleStream::output, banner() + "License: MIT\n");
  end_after_shown_text(host);
}

}  // namespace

int is_switch(std::string_view argument, char letter) {
  if (argument.size() < 2)
    return 0;
  if (argument[0] != '/' && argument[0] != '-')
    return 0;
  return equal_ignoring_case(argument.substr(1, 1),
                             std::string_view(&letter, 1));
}

unsigned read_switch_number(std::string_view argument, std::size_t& position,
                            unsigned limit) {
  std::size_t at = position;
  if (at < argument.size() && argument[at] == '+')
    ++at;
  if (at >= argument.size() || argument[at] < '0' || argument[at] > '9')
    return 0;
  unsigned value = 0;
  for (; at < argument.size() && argument[at] >= '0' && argument[at] <= '9';
       ++at) {
    unsigned digit = static_cast<unsigned>(argument[at] - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  position = at;
  return value;
}

std::string banner() {
  return "CALREG Version " CALREG_VERSION
         " - calibration results from printed AAS reports\n"
         "Free software for laboratory use, without warranty of any kind.\n";
}

namespace {

// The switches and the names, without the banner.
std::string usage_lines() {
  char usage[sizeof kUsageFormat + 16];
  std::snprintf(usage, sizeof usage, kUsageFormat,
                static_cast<int>(kDefaultPageLength), kDefaultAbsPrecision,
                kDefaultConcPrecision);
  return usage;
}

// --help, as GNU tools give it: the usage with the long options in its
// synopsis, the long options, and the banner last; status 0.
[[noreturn]] void show_help(Host& host) {
  std::string text = usage_lines();
  text.replace(text.find(kSynopsis), kSynopsis.size(), kLongSynopsis);
  host.write_console(ConsoleStream::output,
                     text + long_options_help() + "\n" + banner());
  end_after_shown_text(host);
}

// After the usage that -help shows: what was meant.
[[noreturn]] void show_usage_for(Host& host, std::string_view argument) {
  host.write_console(ConsoleStream::output, usage_lines() + "\n" + banner());
  write_long_option_hint(host, argument);
  throw ProcessExit{1};
}

// -plot is the switch /P: it goes on as such, with a word of what was
// probably meant.
void warn_if_long_option(Host& host, std::string_view argument) {
  std::string meant = long_option_meant(argument);
  if (meant.empty()) return;
  host.write_console(ConsoleStream::error, printable_name(argument) +
                                               " is read as the switch /" +
                                               static_cast<char>(std::toupper(
                                                   static_cast<unsigned char>(argument[1]))) +
                                               "; did you mean " + meant + "?\n");
}

}  // namespace

void show_usage(Host& host) {
  host.write_console(ConsoleStream::output, usage_lines() + "\n" + banner());
  throw ProcessExit{1};
}

void write_settings_summary(Host& host, const RunSettings& settings) {
  const std::string square = host.console_is_utf8() ? "\xE2\x96\xA0" : "\xFE";
  std::string text = "\n" + square + " Generating ";
  text += settings.csv_output ? "comma-separated value" : "tabular";
  text += " report file";
  if (settings.long_table) text += " (one long table)";
  if (settings.paginate && !settings.csv_output)
    text += " (" + std::to_string(settings.page_length) + " lines per page)";
  text += "\n" + square + " Absorbance precision    : " +
          std::to_string(settings.abs_precision) + " decimal places";
  text += "\n" + square + " Concentration precision : " +
          std::to_string(settings.conc_precision) + " decimal places";
  text += "\n";
  host.write_console(ConsoleStream::output, text);
}

int parse_command_line(Host& host, const std::vector<std::string>& arguments,
                       RunSettings& settings, std::string& report_pattern,
                       std::string& output_name, GivenNames* given) {
  if (given) *given = GivenNames{};
  report_pattern.clear();
  output_name.clear();
  settings.abs_precision = 0;
  settings.conc_precision = 0;
  if (arguments.size() < 2)
    show_usage(host);

  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help")
      show_help(host);
    if (argument == "--version")
      show_version(host);
    if (take_long_option(host, argument, settings))
      continue;
    if (is_host_path(argument))
      take_file_name(host, argument, report_pattern, output_name, given);
    else if (is_switch(argument, '?') || is_switch(argument, 'h'))
      show_usage_for(host, argument);
    else if (is_switch(argument, 'c'))
      settings.csv_output = 1;
    else if (is_switch(argument, 'p')) {
      warn_if_long_option(host, argument);
      read_precisions(argument, settings);
    }
    else if (is_switch(argument, 'f'))
      settings.paginate = 1;
    else if (is_switch(argument, 'l'))
      read_page_length(argument, settings);
    else
      take_file_name(host, argument, report_pattern, output_name, given);
  }

  if (settings.abs_precision == 0)
    settings.abs_precision = kDefaultAbsPrecision;
  if (settings.conc_precision == 0)
    settings.conc_precision = kDefaultConcPrecision;
  return complete_file_names(host, settings, report_pattern, output_name);
}

}  // namespace calreg
