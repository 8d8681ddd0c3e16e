// Who runs the program and where: the user, the host's name, the current
// directory and the host path of a name, for a record of the run.
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/posix_host.h"

namespace calreg {

// The name the effective user's entry gives, else the user's number.
std::string PosixHost::user_name() {
  const uid_t user = geteuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    return found->pw_name;
  return std::to_string(user);
}

std::string PosixHost::host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

std::string PosixHost::current_directory_path() {
  if (current_host_directory_ != ".") return current_host_directory_;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

// Names inside the current directory resolve relative to "."; the record
// gives them whole.
std::string PosixHost::resolved_path(std::string_view name) {
  std::string path = host_path(name);
  if (path.empty() || path.front() == '/') return path;
  std::string current = current_directory_path();
  if (current.empty()) return path;
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  if (path == ".") return current;
  return current.back() == '/' ? current + path : current + "/" + path;
}

}  // namespace calreg
