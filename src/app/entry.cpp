#include "app/entry.h"

#include "app/batch.h"
#include "app/command_line.h"
#include "platform/dos_path.h"

namespace calreg {

int program_entry(Host& host, const CountryInfo& country,
                  const std::vector<std::string>& arguments) {
  RunSettings settings;
  std::string report_pattern;
  std::string output_name;
  if (!parse_command_line(host, arguments, settings, report_pattern, output_name))
    return 1;
  host.write_console(ConsoleStream::error, banner());
  write_settings_summary(host, settings);
  if (run_batch(host, settings, country, report_pattern, output_name)) return 0;
  host.write_console(ConsoleStream::error,
                     "\n\a" + printable_name(report_pattern) + ": " +
                         host.error_text(host.error_number()) + "\n");
  return 1;
}

}  // namespace calreg
