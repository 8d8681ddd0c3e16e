/*
 * Builds the error messages that end a run and throws ProcessExit, so that the stack unwinds
 * before run_program returns the status; write_file_error alone returns to its caller.
 */
#include "console/fatal.h"

#include <string>

#include "platform/dos_path.h"
#include "platform/process_exit.h"

namespace calreg {

void fatal_error(Host& host, std::string_view message) {
  std::string text = "\n\a";
  text += message;
  text += '\n';
  host.write_console(ConsoleStream::error, text);
  throw ProcessExit{1};
}

void fatal_file_error(Host& host, std::string_view name) {
  write_file_error(host, name);
  throw ProcessExit{1};
}

void write_file_error(Host& host, std::string_view name) {
  std::string text = "\n\a";
  text += printable_name(name);
  text += ": ";
  // The error number is read only here, so nothing may change it between the failure and this
  // call.
  text += host.error_text(host.error_number());
  text += '\n';
  host.write_console(ConsoleStream::error, text);
}

void fatal_out_of_memory(Host& host) {
  host.write_console(ConsoleStream::error, "\n\aNot enough memory!\n");
  throw ProcessExit{1};
}

}  // namespace calreg
