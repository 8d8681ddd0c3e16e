/*
 * Prepares the process before the host is made; a failed preparation exits with 1, otherwise
 * run_program's result is the status.
 */
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix_host.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
  calreg::start_recording_breaks();
  if (calreg::prepare_process() != calreg::StartResult::ready) return 1;
  calreg::PosixHost host;
  std::vector<std::string> arguments(argv, argv + argc);
  return calreg::run_program(host, arguments);
}
