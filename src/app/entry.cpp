#include "app/entry.h"

#include "app/batch.h"
#include "app/command_line.h"
#include "app/file_names.h"
#include "app/json_output.h"
#include "app/long_options.h"
#include "platform/dos_path.h"

namespace calreg {

namespace {

// Beside a directory that differs from the current one only in case, the
// current directory's DOS form names that other one, and so does every name
// in it: the user is told before anything is read or written.
void warn_if_current_directory_named_elsewhere(Host& host) {
  if (!host.current_directory_named_elsewhere()) return;
  const std::string current = "C:" + host.drives().directory_of('C');
  host.write_console(ConsoleStream::error,
                     "\a\t   >>> WARNING: " + printable_name(current) +
                         " names another directory than the current one: names in it "
                         "mean that one!\n");
}

// An output named with the other layout's extension gets the layout the
// switches chose: the user is told which.
void warn_if_extension_suggests_other_layout(Host& host, const RunSettings& settings,
                                             const std::string& output_name) {
  if (is_printer_name(output_name)) return;
  PathParts output = split_path(output_name);
  const char* other = settings.csv_output ? ".REP" : ".CSV";
  if (!equal_ignoring_case(output.extension, other)) return;
  const std::string name = printable_name(output.name + output.extension);
  host.write_console(ConsoleStream::error,
                     settings.long_table
                         ? name + " gets the long table: leave out --long for the tabular "
                                  "report.\n"
                     : settings.csv_output
                         ? name + " gets the comma-separated layout: leave out /C for the "
                                  "tabular report.\n"
                         : name + " gets the tabular layout: use /C for comma-separated "
                                  "values.\n");
}

// An output name that spells a long option with one dash is a typo that
// still gives a results file: the user is told what was meant.
void warn_if_output_spells_long_option(Host& host, const GivenNames& given) {
  const std::string meant = long_option_meant(given.output_argument);
  if (meant.empty()) return;
  host.write_console(ConsoleStream::error,
                     printable_name(given.output_argument) +
                         " is taken as the results file's name; did you mean " +
                         printable_name(meant) + "?\n");
}

}  // namespace

int program_entry(Host& host, const CountryInfo& country,
                  const std::vector<std::string>& arguments) {
  RunSettings settings;
  std::string report_pattern;
  std::string output_name;
  GivenNames given;
  if (!parse_command_line(host, arguments, settings, report_pattern, output_name, &given))
    return 1;
  route_console_for_json(host, settings);
  host.write_console(ConsoleStream::error, banner());
  write_settings_summary(host, settings);
  warn_if_alpha_unused(host, settings);
  warn_if_acceptance_unused(host, settings);
  settle_long_table(host, settings);
  warn_if_current_directory_named_elsewhere(host);
  warn_if_extension_suggests_other_layout(host, settings, output_name);
  warn_if_output_spells_long_option(host, given);
  // A report among the names refused as the output may come from a
  // pattern the shell expanded.
  const bool names_may_be_expanded = given.count > 2 || given.output_named;
  if (run_batch(host, settings, country, report_pattern, output_name, names_may_be_expanded,
                arguments))
    return 0;
  host.write_console(ConsoleStream::error,
                     "\n\a" + nothing_found_message(host, report_pattern) + "\n");
  write_long_option_hint(host, given.report_argument);
  return 1;
}

}  // namespace calreg
