// The host over POSIX: its construction (drive C: and its current
// directory) and the run's error number. The rest lives by concept:
// posix_names (resolution without regard to case), posix_case_probe,
// posix_files, posix_search, posix_console (and the break), posix_clock
// (and the country).
#include "platform/posix_host.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/posix_names.h"

namespace calreg {

PosixHost::PosixHost(PosixHostConfig config) : config_(std::move(config)) {
  std::string current = config_.current_directory;
  // The process's own working directory is reached through ".", as it is
  // at each call: renamed or moved during the run, it is still the one.
  current_host_directory_ = current.empty() ? "." : current;
  if (current.empty()) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) current = buffer;
  }

  std::string dos_directory;
  auto root = config_.drive_roots.find('C');
  if (root != config_.drive_roots.end() && !current.empty())
    dos_directory = dos_directory_below(root->second, current);
  drives_.set_directory('C', dos_directory);
  if (root != config_.drive_roots.end()) current_by_name_ = current_directory_by_name(root->second);
}

const DriveContext& PosixHost::drives() const { return drives_; }

bool PosixHost::fail(int error) {
  error_ = error;
  return false;
}

int PosixHost::error_number() const { return error_; }

void PosixHost::set_error_number(int error) { error_ = error; }

std::string PosixHost::error_text(int error) const { return std::strerror(error); }

std::optional<std::string> PosixHost::environment(const char* variable) const {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace calreg
