// Long options. Any other argument that begins with "--" is refused: a
// typo such as --stat must never become a report's name.
#include "app/long_options.h"

#include <charconv>
#include <system_error>

#include "console/fatal.h"
#include "platform/dos_path.h"

namespace calreg {

namespace {

constexpr std::string_view kAlpha = "--alpha";
constexpr std::string_view kHtml = "--html";

bool is_plain_decimal(std::string_view text) {
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// The smallest significance level taken: far below any laboratory's, and
// well inside the range where Student's t in double keeps its digits.
constexpr double kSmallestAlpha = 1e-10;

void take_alpha(Host& host, std::string_view argument, RunSettings& settings) {
  const std::string range =
      "a decimal number A with 0.0000000001 <= A < 0.5 (as in --alpha=0.01)";
  if (argument.size() <= kAlpha.size() + 1 || argument[kAlpha.size()] != '=')
    fatal_error(host, "--alpha needs a value: " + range + ".");
  std::string_view text = argument.substr(kAlpha.size() + 1);
  double value = 0;
  bool read = false;
  if (is_plain_decimal(text)) {
    std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
    read = result.ec == std::errc() && result.ptr == text.data() + text.size();
  }
  if (!read || !(value >= kSmallestAlpha && value < 0.5))
    fatal_error(host, "Invalid --alpha value \"" + std::string(text) + "\": give " + range + ".");
  settings.alpha = value;
  settings.alpha_given = true;
}

// --html, or --html=FILE with the page's host path.
bool is_html_option(std::string_view argument) {
  return argument.substr(0, kHtml.size()) == kHtml &&
         (argument.size() == kHtml.size() || argument[kHtml.size()] == '=');
}

void take_html(Host& host, std::string_view argument, RunSettings& settings) {
  settings.html = true;
  settings.html_path.clear();
  if (argument.size() == kHtml.size()) return;
  std::string_view path = argument.substr(kHtml.size() + 1);
  if (path.empty())
    fatal_error(host, "--html= needs a file name: give --html alone for the page beside the "
                      "results file, or --html=FILE.");
  settings.html_path = path;
}

}  // namespace

bool take_long_option(Host& host, std::string_view argument, RunSettings& settings) {
  if (argument.substr(0, 2) != "--") return false;
  if (argument == "--stats") {
    settings.statistics = 1;
  } else if (argument == "--plot") {
    settings.plot = 1;
  } else if (argument.substr(0, kAlpha.size()) == kAlpha &&
             (argument.size() == kAlpha.size() || argument[kAlpha.size()] == '=')) {
    take_alpha(host, argument, settings);
  } else if (is_html_option(argument)) {
    take_html(host, argument, settings);
  } else {
    fatal_error(host, "Unknown option: " + std::string(argument));
  }
  return true;
}

std::string long_options_help() {
  return "\n"
         "Long options:\n"
         "  --stats\tCalibration statistics for each report, and each sample's\n"
         "\t\tconfidence interval (+/-) and flag (>CAL, ND, <LOQ, ...).\n"
         "  --alpha=A\tSignificance level of the statistics,\n"
         "\t\t0.0000000001 <= A < 0.5. The default is 0.05.\n"
         "  --plot\tAn SVG picture of each report's calibration, named after\n"
         "\t\tthe report, beside the results file.\n"
         "  --html[=FILE]\tA review page of the whole run, an HTML file named\n"
         "\t\tafter the results file (or FILE), beside it.\n"
         "  --help\tThis text, on the standard output.\n"
         "  --version\tThe banner and the licence.\n";
}

std::string long_option_meant(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return {};
  std::string_view word = argument.substr(1);
  std::string_view value;
  if (std::size_t equals = word.find('='); equals != std::string_view::npos) {
    value = word.substr(equals);
    word = word.substr(0, equals);
  }
  for (std::string_view name : {"stats", "plot", "alpha", "html", "help", "version"}) {
    if (!equal_ignoring_case(word, name)) continue;
    if (!value.empty() && name != "alpha" && name != "html") return {};
    return "--" + std::string(name) + std::string(value);
  }
  return {};
}

void write_long_option_hint(Host& host, std::string_view argument) {
  std::string meant = long_option_meant(argument);
  if (meant.empty()) return;
  host.write_console(ConsoleStream::error, "Did you mean " + printable_name(meant) + "?\n");
}

void warn_if_alpha_unused(Host& host, const RunSettings& settings) {
  if (!settings.alpha_given || settings.statistics || settings.plot || settings.html) return;
  host.write_console(ConsoleStream::error,
                     "\a\t   >>> WARNING: --alpha has no effect without --stats or --plot!\n");
}

}  // namespace calreg
