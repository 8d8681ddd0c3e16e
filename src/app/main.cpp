#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix_host.h"

int main(int argc, char** argv) {
  calreg::PosixHost host;
  std::vector<std::string> arguments(argv, argv + argc);
  return calreg::run_program(host, arguments);
}
