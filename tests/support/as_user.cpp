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

// Whether nobody can reach the binary and a fresh temporary directory by
// their full paths: a build tree or TMPDIR under a private home cannot.
bool nobody_reaches_the_tree() {
  TempDir probe;
  open_to_everyone(probe.path());
  RunOptions options;
  options.directory = probe.path();
  options.binary = "/bin/sh";
  options.arguments = {"-c", "test -x \"$0\" && test -w \"$1\"", CALREG_BINARY, probe.path()};
  return run_calreg_as_nobody(options).status == 0;
}

bool can_run_as_nobody() {
  static const bool can = geteuid() == 0 && access(kSetpriv, X_OK) == 0 &&
                          nobody_reaches_the_tree();
  return can;
}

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
