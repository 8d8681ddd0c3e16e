#include "app/program.h"

#include <new>

#include "app/entry.h"
#include "console/country.h"
#include "console/fatal.h"
#include "console/hooks.h"
#include "platform/process_exit.h"

namespace calreg {

int run_program(Host& host, const std::vector<std::string>& arguments) {
  // The country record is process-wide on purpose: filled once before the
  // entry runs, read by every report's time stamp.
  CountryInfo country;
  int status = 1;
  try {
    load_country_info(host, country);
    install_break_handling(host);
    status = program_entry(host, country, arguments);
  } catch (const ProcessExit& exit) {
    status = exit.status;
  } catch (const UserBreak&) {
    // By now the unwinding has flushed and closed the results file.
    handle_user_break(host);
    status = 1;
  } catch (const std::bad_alloc&) {
    // Outside a report's analysis, which tells it itself: the same end.
    try {
      fatal_out_of_memory(host);
    } catch (const ProcessExit& exit) {
      status = exit.status;
    } catch (const UserBreak&) {
      status = 1;
    }
  }
  restore_console_state(host);
  return status;
}

}  // namespace calreg
