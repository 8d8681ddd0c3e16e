// The POSIX host over a private temporary tree, with the console, the
// environment, the clock and the country record under the test's control.
#include "support/fake_host.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/process_exit.h"

namespace calreg::testing {

namespace {

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's inside the string
// itself, so from then on `name` is the real directory: TMPDIR=/var/t gives /var/t/calreg-test-
// and six characters of its choosing.
std::string make_tree() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                     "/calreg-test-XXXXXX";
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary directory");
  std::filesystem::create_directories(name + "/c/WORK");
  std::filesystem::create_directories(name + "/d");
  std::filesystem::create_directories(name + "/dev");
  return name;
}

// A free function of the root, because the base class takes its configuration before root_ exists.
// Its paths must match the subdirectories that make_tree creates.
PosixHostConfig config_for(const std::string& root) {
  PosixHostConfig config;
  config.drive_roots = {{'C', root + "/c"}, {'D', root + "/d"}};
  config.current_directory = root + "/c/WORK";
  config.device_directory = root + "/dev";
  return config;
}

}  // namespace

// Delegates so that make_tree runs once, before the base class is built, and the same root reaches
// both the configuration and root_.
FakeHost::FakeHost() : FakeHost(make_tree()) {}

FakeHost::FakeHost(const std::string& root)
    : PosixHost(config_for(root)), root_(root) {
  clock.year = 1997;
  clock.month = 9;
  clock.day = 24;
  clock.weekday = 3;
  clock.hour = 22;
  clock.minute = 30;
  clock.second = 15;
}

// The error_code overload reports a failed removal instead of throwing out of the destructor;
// whatever could not be removed stays behind.
FakeHost::~FakeHost() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string FakeHost::c_path(const std::string& relative) const {
  return root_ + "/c/" + relative;
}

std::string FakeHost::d_path(const std::string& relative) const {
  return root_ + "/d/" + relative;
}

std::string FakeHost::device_path(const std::string& name) const {
  return root_ + "/dev/" + name;
}

// A failed open is caught by the check after the write, since the stream keeps its error state. A
// bare file name has no parent, so no directory is created for it.
void FakeHost::write_file(const std::string& host_path, const std::string& bytes) {
  std::filesystem::path path(host_path);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream file(host_path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + host_path);
}

// A file that cannot be opened throws, so it cannot be mistaken for an empty one.
std::string FakeHost::read_file(const std::string& host_path) const {
  std::ifstream file(host_path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + host_path);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

// symlink_status does not follow a link, so a dangling symbolic link counts as existing. A status
// that cannot be read gives false.
bool FakeHost::exists(const std::string& host_path) const {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(host_path, ignored));
}

void FakeHost::make_directory(const std::string& host_path) {
  std::filesystem::create_directories(host_path);
}

// A variable set to the empty string is returned as an empty string; nullopt means it has no entry
// in `env`.
std::optional<std::string> FakeHost::environment(const char* variable) const {
  auto entry = env.find(variable);
  if (entry == env.end()) return std::nullopt;
  return entry->second;
}

LocalTime FakeHost::local_time() { return clock; }

CountryQuery FakeHost::query_country() { return country; }

// The break check comes before the text is stored: if it throws, none of this text reaches `out`
// or `err`.
void FakeHost::write_console(ConsoleStream stream, std::string_view text) {
  check_break();
  (stream == ConsoleStream::output ? out : err).append(text);
}

int FakeHost::screen_width() { return width; }

bool FakeHost::console_is_utf8() { return utf8; }

bool FakeHost::output_is_terminal() { return false; }

// The flag stays set, and each call reports it, until acknowledge_break clears it.
bool FakeHost::break_pending() const { return break_flag; }

void FakeHost::acknowledge_break() { break_flag = false; }

}  // namespace calreg::testing
