// The host tests use: the POSIX host over a temporary directory, with
// drive C: and drive D: mapped to subdirectories of it, C:\WORK as the
// current directory, a device directory of its own, and a captured
// console, fixed environment, clock, country record and screen width.
#pragma once

#include <map>
#include <string>

#include "platform/posix_host.h"

namespace calreg::testing {

class FakeHost : public PosixHost {
 public:
  // Creates the temporary tree: ROOT/c/WORK, ROOT/d, ROOT/dev.
  FakeHost();
  ~FakeHost() override;  // removes the tree

  // Host paths of the tree.
  const std::string& root() const { return root_; }
  std::string c_path(const std::string& relative) const;  // ROOT/c/relative
  std::string d_path(const std::string& relative) const;  // ROOT/d/relative
  std::string device_path(const std::string& name) const;  // ROOT/dev/name

  // Writes a host file (creating directories on the way) / reads one back.
  void write_file(const std::string& host_path, const std::string& bytes);
  std::string read_file(const std::string& host_path) const;
  bool exists(const std::string& host_path) const;
  void make_directory(const std::string& host_path);

  // The captured console.
  std::string out;
  std::string err;

  std::map<std::string, std::string> env;
  LocalTime clock;  // Wednesday 24 September 1997, 22:30:15
  CountryQuery country{true, 0, ':', 0, 0};
  int width = 80;
  bool utf8 = false;
  bool break_flag = false;

  std::optional<std::string> environment(const char* variable) const override;
  LocalTime local_time() override;
  CountryQuery query_country() override;
  void write_console(ConsoleStream stream, std::string_view text) override;
  int screen_width() override;
  bool console_is_utf8() override;
  bool output_is_terminal() override;
  bool break_pending() const override;
  void acknowledge_break() override;
  void start_break_checking() override {}
  void restore_break_checking() override {}

 private:
  FakeHost(const std::string& root);
  std::string root_;
};

}  // namespace calreg::testing
