// Drops to nobody through setpriv, which then runs a shell for the set-up
// and execs the binary with the test's arguments.
#include "support/as_user.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace calreg::testing {

namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr int kNobody = 65534;

}  // namespace

bool can_run_as_nobody() { return geteuid() == 0 && access(kSetpriv, X_OK) == 0; }

RunResult run_calreg_as_nobody(RunOptions options, const std::string& shell_setup) {
  std::vector<std::string> arguments = {
      "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
      "--clear-groups", "--", "/bin/sh", "-c",
      (shell_setup.empty() ? "" : shell_setup + "; ") + "exec \"$0\" \"$@\"",
      options.binary.empty() ? CALREG_BINARY : options.binary};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  options.arguments = std::move(arguments);
  options.binary = kSetpriv;
  return run_calreg(options);
}

void open_to_everyone(const std::string& directory) {
  namespace fs = std::filesystem;
  fs::permissions(directory, fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), fs::perms::all);
  }
}

void give_to_nobody(const std::string& path) {
  if (chown(path.c_str(), kNobody, kNobody) != 0)
    throw std::runtime_error("cannot give " + path + " to nobody");
}

}  // namespace calreg::testing
