// The two file names of a run made complete: the report's default
// extension, the output named after the report where it is not named in
// full, printer outputs (which paginate), and both names rewritten in
// their full upper-case form, the form that is searched, opened and shown.
#include "app/file_names.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "console/fatal.h"
#include "platform/dos_path.h"

namespace calreg {

namespace {

const char kReportExtension[] = ".TXT";
const char kTabularExtension[] = ".REP";
const char kCsvExtension[] = ".CSV";
const char kAllNames[] = "*";
const char kAllExtensions[] = ".*";

// A directory turned into the pattern of all its files must still fit the
// name buffer, and its directory part the split's limit, or the pattern
// would name some other place.
void check_directory_pattern(Host& host, const std::string& directory) {
  const std::size_t pattern_length = directory.size() + 4;  // and "\*.*"
  const std::size_t directory_part =
      directory.size() - split_path(directory).drive.size() + 1;
  if (pattern_length < kNameBufferSize && directory_part <= kMaxDirectory)
    return;
  fatal_error(host,
              "File name too long (at most 79 characters, 65 for the "
              "directory): " +
                  printable_name(directory));
}

// True when the path names an existing directory by its complete name
// (no wildcards can match one by accident: the names must be equal).
bool names_existing_directory(Host& host, const std::string& path) {
  if (!path.empty() && path.back() == '\\')
    return false;
  PathParts parts = split_path(path);
  std::string joined = parts.name + parts.extension;
  SearchRecord record;
  bool found = host.find_first(path, SearchAttributes::files_and_directories,
                               record);
  for (; found; found = host.find_next(record)) {
    const FoundEntry& entry = record.current;
    if (entry.is_directory && equal_ignoring_case(entry.name, joined))
      return true;
  }
  return false;
}

// A report named without wildcards whose name part or extension is longer
// than a DOS name holds: the host file of exactly that name (any case), in
// the full upper-case form that is searched and shown, if there is one.
// Linux users name their files so; the search finds them whole too.
std::optional<std::string> whole_report_name(Host& host, const std::string& argument) {
  if (has_wildcard(argument)) return std::nullopt;
  std::size_t separator = argument.find_last_of("\\/");
  std::size_t from = separator != std::string::npos ? separator + 1
                     : (argument.size() >= 2 && argument[1] == ':') ? 2
                                                                    : 0;
  std::string_view component = std::string_view(argument).substr(from);
  if (component.empty() || component == "." || component == "..") return std::nullopt;
  std::size_t dot = component.rfind('.');
  std::size_t name_length = dot == std::string_view::npos ? component.size() : dot;
  std::size_t extension_length = dot == std::string_view::npos ? 0 : component.size() - dot;
  if (name_length <= kMaxName && extension_length <= kMaxExtension) return std::nullopt;

  std::string whole = argument;
  if (dot == std::string_view::npos) whole += kReportExtension;
  std::optional<std::string> full = full_path(whole, host.drives(), kNameBufferSize);
  if (full) whole = upper_case(*full);
  int error = host.error_number();
  bool found = host.regular_file_identity(whole).has_value();
  host.set_error_number(error);
  if (!found) return std::nullopt;
  return whole;
}

}  // namespace

int is_printer_name(std::string_view name) {
  PathParts parts = split_path(name);
  if (!parts.has_name)
    return 0;
  for (int number = 1; number <= 3; ++number) {
    char device[8];
    std::snprintf(device, sizeof device, "LPT%d", number);
    if (equal_ignoring_case(parts.name, device))
      return 1;
  }
  return equal_ignoring_case(parts.name, "PRN") ? 1 : 0;
}

std::string& qualify_path(Host& host, std::string& path) {
  if (is_printer_name(path)) {
    path = upper_case(split_path(path).name);
    return path;
  }

  if (names_existing_directory(host, path)) {
    check_directory_pattern(host, path);
    path += '\\';
  }

  PathParts parts = split_path(path);
  std::string name = parts.has_name ? parts.name : kAllNames;
  std::string extension = parts.has_extension ? parts.extension : kAllExtensions;
  path = merge_path(parts.drive, parts.directory, name, extension);

  std::optional<std::string> full = full_path(path, host.drives(), kNameBufferSize);
  if (full)
    path = upper_case(*full);
  return path;
}

int complete_file_names(Host& host, RunSettings& settings,
                        std::string& report_pattern, std::string& output_name) {
  const std::string report_argument = report_pattern;
  PathParts report = split_path(report_pattern);
  if (!report.has_name) {
    host.write_console(ConsoleStream::error,
                       "\n\aRequired filename is missing.\n\n");
    return 0;
  }
  if (!report.has_extension)
    report.extension = kReportExtension;
  report_pattern =
      merge_path(report.drive, report.directory, report.name, report.extension);

  // Of the report's name only the name part carries over: an output
  // without a directory goes to the current one.
  PathParts output = split_path(output_name);
  const bool output_name_derived = !output.has_name;
  if (output_name_derived)
    output.name = report.name;
  if (!output.has_extension)
    output.extension = settings.csv_output ? kCsvExtension : kTabularExtension;
  // The long table has no pages, not even on a printer.
  if (!settings.paginate && !settings.long_table)
    settings.paginate = static_cast<std::uint16_t>(is_printer_name(output.name));
  output_name =
      merge_path(output.drive, output.directory, output.name, output.extension);

  if (output_name.find_first_of("?*") != std::string::npos) {
    // A name taken from a pattern of reports: the output name is missing.
    if (output_name_derived && has_wildcard(report.name))
      fatal_error(host, "Wildcards not allowed in the output filename!\n"
                        "A pattern of report files needs an output-file name, as in: "
                        "calreg 'data/*.txt' all");
    fatal_error(host, "Wildcards not allowed in the output filename!");
  }

  // Only the report is looked up whole: a results name derived from it is
  // cut as designed.
  if (std::optional<std::string> whole = whole_report_name(host, report_argument))
    report_pattern = *whole;
  else
    qualify_path(host, report_pattern);
  qualify_path(host, output_name);
  return 1;
}

std::string directory_of(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) return path.substr(0, cut + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

}  // namespace calreg
