// Long options. Any other argument that begins with "--" is refused: a
// typo such as --stat must never become a report's name.
#include "app/long_options.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "console/fatal.h"
#include "platform/dos_path.h"

namespace calreg {

namespace {

// Turns "--" arguments into fields of RunSettings, then checks those settings against each other.
// take_long_option picks the branch, and the take functions parse what follows "=". A bad value
// ends the run in fatal_error, and the code after such a call relies on its not returning. The
// warn functions and settle_long_table need the finished settings, since related options may come
// in any order. Arguments with a single dash change no setting here; they only lead to a suggested
// spelling.
constexpr std::string_view kAlpha = "--alpha";
constexpr std::string_view kHtml = "--html";

// Digits with at most one point pass, so "5", ".5" and "5." are taken, while "", ".", "-1",
// "1e-3", "inf" and "nan" are not. std::from_chars alone would accept the last four.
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

// A decimal number given as --NAME=TEXT, or none when TEXT is not one.
std::optional<double> decimal_value(std::string_view text) {
  if (!is_plain_decimal(text)) return std::nullopt;
  double value = 0;
  std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
  // A long run of digits can still lie outside the range of a double, which shows in ec; the ptr
  // test demands that the whole text was used.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The smallest significance level taken: far below any laboratory's, and
// well inside the range where Student's t in double keeps its digits.
constexpr double kSmallestAlpha = 1e-10;

void take_alpha(Host& host, std::string_view argument, RunSettings& settings) {
  const std::string range =
      "a decimal number A with 0.0000000001 <= A < 0.5 (as in --alpha=0.01)";
  // The size test comes first, so the character after the name is read only where there is one.
  // "--alpha=" has 8 characters, and 8 <= 7 + 1 counts it as having no value.
  if (argument.size() <= kAlpha.size() + 1 || argument[kAlpha.size()] != '=')
    fatal_error(host, "--alpha needs a value: " + range + ".");
  std::string_view text = argument.substr(kAlpha.size() + 1);
  std::optional<double> value = decimal_value(text);
  // The lower end belongs to the range and the upper does not: 0.0000000001 is taken, 0.5 is
  // refused.
  if (!value || !(*value >= kSmallestAlpha && *value < 0.5))
    fatal_error(host, "Invalid --alpha value \"" + std::string(text) + "\": give " + range + ".");
  settings.alpha = *value;
  // Kept apart from the value, so that warn_if_alpha_unused also notices an --alpha that repeats
  // the default.
  settings.alpha_given = true;
}

constexpr std::string_view kJson = "--json";

bool is_json_option(std::string_view argument) {
  return argument.substr(0, kJson.size()) == kJson &&
         (argument.size() == kJson.size() || argument[kJson.size()] == '=');
}

// --json names the document after the results file; --json=FILE names it
// (a host path as given), --json=- is the standard output.
void take_json(Host& host, std::string_view argument, RunSettings& settings) {
  settings.json = true;
  // Clearing first lets the last option win: a plain --json after --json=FILE goes back to the
  // derived name.
  settings.json_path.clear();
  if (argument.size() == kJson.size()) return;
  std::string_view path = argument.substr(kJson.size() + 1);
  // An empty json_path is how JsonOutput knows to derive the name, so an empty FILE is refused
  // here and not stored.
  if (path.empty())
    fatal_error(host, "--json= needs a file name (or - for the standard output), as in "
                      "--json=batch7.json.");
  settings.json_path = path;
}

// The acceptance limits: a decimal number in (0, largest], as --alpha is.
struct AcceptanceLimit {
  // take_limit finds the value by this text's length, so it must be the same name that
  // names_option matched.
  std::string_view option;  // "--min-r"
  std::string_view range;   // what a valid value is
  double largest;
};

constexpr AcceptanceLimit kMinR{"--min-r", "a decimal number R with 0 < R <= 1 (as in --min-r=0.999)",
                                1};
constexpr AcceptanceLimit kMaxDeviation{
    "--max-deviation", "a decimal number P of percent with 0 < P <= 100 (as in --max-deviation=5)",
    100};

// The name must end the argument or be followed by "=": "--min-r" and "--min-r=0.99" match,
// "--min-ratio" does not. The bare name matches too, so that a missing value gets its own message
// and not "Unknown option".
bool names_option(std::string_view argument, std::string_view option) {
  return argument.substr(0, option.size()) == option &&
         (argument.size() == option.size() || argument[option.size()] == '=');
}

double take_limit(Host& host, std::string_view argument, const AcceptanceLimit& limit) {
  const std::string option(limit.option);
  if (argument.size() <= limit.option.size() + 1)
    fatal_error(host, option + " needs a value: " + std::string(limit.range) + ".");
  std::string_view text = argument.substr(limit.option.size() + 1);
  std::optional<double> value = decimal_value(text);
  // Zero is outside and the largest value inside: --min-r=0 is refused, --min-r=1 is taken.
  if (!value || !(*value > 0 && *value <= limit.largest))
    fatal_error(host, "Invalid " + option + " value \"" + std::string(text) + "\": give " +
                          std::string(limit.range) + ".");
  return *value;
}

// --min-r=R and --max-deviation=P; false for any other argument.
bool take_acceptance_limit(Host& host, std::string_view argument, RunSettings& settings) {
  if (names_option(argument, kMinR.option)) {
    settings.min_r = take_limit(host, argument, kMinR);
    settings.min_r_given = true;
  } else if (names_option(argument, kMaxDeviation.option)) {
    settings.max_deviation = take_limit(host, argument, kMaxDeviation);
    settings.max_deviation_given = true;
  } else {
    return false;
  }
  // Set for either limit, as the one flag warn_if_acceptance_unused tests first.
  settings.acceptance_given = true;
  return true;
}

// --long is the comma-separated layout as one table: it implies /C.
void take_long(RunSettings& settings) {
  settings.long_table = true;
  // With csv_output set, complete_file_names gives an output named without an extension .CSV.
  settings.csv_output = 1;
}

// --html, or --html=FILE with the page's host path.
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

// Options without a value are compared whole, so "--stats=1" is unknown, as is "--" alone. --help
// and --version have no branch here either: a caller must take them first, or they end the run as
// unknown.
bool take_long_option(Host& host, std::string_view argument, RunSettings& settings) {
  if (argument.substr(0, 2) != "--") return false;
  if (argument == "--stats") {
    settings.statistics = 1;
  } else if (argument == "--plot") {
    settings.plot = 1;
  } else if (argument == "--long") {
    take_long(settings);
  } else if (argument.substr(0, kAlpha.size()) == kAlpha &&
             (argument.size() == kAlpha.size() || argument[kAlpha.size()] == '=')) {
    take_alpha(host, argument, settings);
  } else if (is_json_option(argument)) {
    take_json(host, argument, settings);
  } else if (take_acceptance_limit(host, argument, settings)) {
  } else if (names_option(argument, kHtml)) {
    take_html(host, argument, settings);
  } else {
    fatal_error(host, "Unknown option: " + std::string(argument));
  }
  return true;
}

// The ranges are plain text here and in the messages above, not built from the constants; a
// changed limit has to be changed in each place.
std::string long_options_help() {
  return "\n"
         "Long options:\n"
         "  --stats\tCalibration statistics for each report, and each sample's\n"
         "\t\tconfidence interval (+/-) and flag (>CAL, ND, <LOQ, ...).\n"
         "  --alpha=A\tSignificance level of the statistics,\n"
         "\t\t0.0000000001 <= A < 0.5. The default is 0.05.\n"
         "  --min-r=R\tWith --stats, the least r a calibration passes with,\n"
         "\t\t0 < R <= 1. The default is 0.995.\n"
         "  --max-deviation=P\n"
         "\t\tWith --stats, the largest deviation in percent of a standard\n"
         "\t\tread back through the line, 0 < P <= 100. The default is 10.\n"
         "  --plot\tAn SVG picture of each report's calibration, named after\n"
         "\t\tthe report, beside the results file.\n"
         "  --json[=FILE]\tThe whole run as one JSON document, named after the\n"
         "\t\tresults file with .JSON, or FILE (- the standard output).\n"
         "  --long\tComma-separated values as one table: a header row, then\n"
         "\t\tone row per sample of every report (implies /C).\n"
         "  --html[=FILE]\tA review page of the whole run, an HTML file named\n"
         "\t\tafter the results file (or FILE), beside it.\n"
         "  --help\tThis text, on the standard output.\n"
         "  --version\tThe banner and the licence.\n";
}

// The word is matched in any case and given back in lower case, its value untouched: "-Alpha=0.01"
// becomes "--alpha=0.01". "-stats=1" gives nothing, because the suggestion "--stats=1" would
// itself be refused.
std::string long_option_meant(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return {};
  std::string_view word = argument.substr(1);
  std::string_view value;
  if (std::size_t equals = word.find('='); equals != std::string_view::npos) {
    // The value keeps its "=", so it can be appended as it stands, and an option without one adds
    // nothing.
    value = word.substr(equals);
    word = word.substr(0, equals);
  }
  for (std::string_view name :
       {"stats", "plot", "alpha", "min-r", "max-deviation", "json", "html", "help", "version"}) {
    if (!equal_ignoring_case(word, name)) continue;
    const bool takes_value = name == "alpha" || name == "min-r" || name == "max-deviation" ||
                             name == "json" || name == "html";
    if (!value.empty() && !takes_value) return {};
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
  // The page of --html counts as a use of alpha too, so it also silences the warning.
  if (!settings.alpha_given || settings.statistics || settings.plot || settings.html) return;
  host.write_console(ConsoleStream::error,
                     "\a\t   >>> WARNING: --alpha has no effect without --stats or --plot!\n");
}

void warn_if_acceptance_unused(Host& host, const RunSettings& settings) {
  if (!settings.acceptance_given || settings.statistics) return;
  std::string options;
  if (settings.min_r_given) options = "--min-r";
  // With both limits given the line reads "--min-r and --max-deviation have no effect"; with one,
  // that name and "has".
  if (settings.max_deviation_given) options += options.empty() ? "--max-deviation" : " and --max-deviation";
  const char* verb = settings.min_r_given && settings.max_deviation_given ? " have" : " has";
  host.write_console(ConsoleStream::error, "\a\t   >>> WARNING: " + options + verb +
                                               " no effect without --stats!\n");
}

// complete_file_names leaves paginate alone for the long table, even on a printer, so clearing it
// here is not undone there.
void settle_long_table(Host& host, RunSettings& settings) {
  if (!settings.long_table || !settings.paginate) return;
  host.write_console(ConsoleStream::error,
                     "\a\t   >>> WARNING: /F has no effect with --long!\n");
  settings.paginate = 0;
}

}  // namespace calreg
