#include "app/entry.h"

#include "app/batch.h"
#include "app/command_line.h"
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

}  // namespace

int program_entry(Host& host, const CountryInfo& country,
                  const std::vector<std::string>& arguments) {
  RunSettings settings;
  std::string report_pattern;
  std::string output_name;
  if (!parse_command_line(host, arguments, settings, report_pattern, output_name))
    return 1;
  host.write_console(ConsoleStream::error, banner());
  write_settings_summary(host, settings);
  warn_if_alpha_unused(host, settings);
  warn_if_current_directory_named_elsewhere(host);
  if (run_batch(host, settings, country, report_pattern, output_name)) return 0;
  host.write_console(ConsoleStream::error,
                     "\n\a" + printable_name(report_pattern) + ": " +
                         host.error_text(host.error_number()) + "\n");
  return 1;
}

}  // namespace calreg
