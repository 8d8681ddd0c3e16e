// The host interface on POSIX. Drive C: is a host directory ("/" for the
// real program); its current directory is the process's working directory
// in DOS form. Other drives exist in the name logic only, unless the
// configuration maps them to a directory (tests do, for D:). Names resolve
// component by component: the entry spelled exactly as given wins, else the
// first case-insensitive match in byte order. New files get the name as
// spelled.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <map>
#include <string>

#include "platform/host.h"

namespace calreg {

struct PosixHostConfig {
  // Host directory of each mapped drive letter (upper case). "C" -> "/".
  std::map<char, std::string> drive_roots{{'C', "/"}};
  // Host path of the current directory of drive C:; its DOS form is made
  // from it. Empty: the process's working directory.
  std::string current_directory;
  // Where the printer devices live: LPT1 and PRN are lp0 in it, LPT2 lp1,
  // LPT3 lp2.
  std::string device_directory = "/dev";
};

class PosixHost : public Host {
 public:
  explicit PosixHost(PosixHostConfig config = {});

  const DriveContext& drives() const override;
  std::unique_ptr<File> open_read(std::string_view name) override;
  std::unique_ptr<File> create(std::string_view name) override;
  std::unique_ptr<File> create_new(std::string_view name) override;
  std::unique_ptr<File> create_new_shared(std::string_view name) override;
  bool rename_file(std::string_view from, std::string_view to, bool replace) override;
  bool remove(std::string_view name) override;
  bool remove_reached(std::string_view name, const FileIdentity& expected) override;
  NameStatus query_name(std::string_view name) override;
  std::optional<FileIdentity> regular_file_identity(std::string_view name) override;
  bool find_first(std::string_view pattern, SearchAttributes attributes,
                  SearchRecord& record) override;
  bool find_next(SearchRecord& record) override;
  int error_number() const override;
  void set_error_number(int error) override;
  std::string error_text(int error) const override;
  std::optional<std::string> environment(const char* variable) const override;
  LocalTime local_time() override;
  CountryQuery query_country() override;
  void write_console(ConsoleStream stream, std::string_view text) override;
  bool console_written(ConsoleStream stream) const override;
  int screen_width() override;
  bool console_is_utf8() override;
  bool output_is_terminal() override;
  bool current_directory_named_elsewhere() const override;
  void send_output_to_error() override;
  std::unique_ptr<File> open_standard_output() override;
  LocalTime local_time_at(std::int64_t seconds) override;
  std::string user_name() override;
  std::string host_name() override;
  std::string current_directory_path() override;
  std::string resolved_path(std::string_view name) override;
  bool is_symbolic_link(std::string_view name) override;
  bool break_pending() const override;
  void acknowledge_break() override;
  void start_break_checking() override;
  void restore_break_checking() override;

  // The host path a DOS-form name resolves to (for tests and messages);
  // empty when the drive has no host directory.
  std::string host_path(std::string_view name) const;

 private:
  // Where a name leads on the host: the entry itself and the directory
  // that holds (or would hold) it.
  struct Resolved {
    std::string path;
    std::string parent;
  };
  // 0 and the resolved paths, or the error number (ENOENT for a drive
  // without a host directory).
  int resolve(std::string_view name, Resolved& resolved) const;
  // Where the DOS form of the current directory, resolved from the root,
  // leads.
  enum class CurrentByName { nowhere, itself, elsewhere };
  CurrentByName current_directory_by_name(const std::string& root) const;
  // A new file, exclusively and never through a link, with `mode` as the
  // umask leaves it.
  std::unique_ptr<File> create_exclusive(std::string_view name, mode_t mode);
  std::unique_ptr<File> open_descriptor(const std::string& path, int flags,
                                        mode_t mode);
  bool fail(int error);

  PosixHostConfig config_;
  DriveContext drives_;
  std::string current_host_directory_;  // drive C:'s current directory
  CurrentByName current_by_name_ = CurrentByName::nowhere;
  int error_ = 0;
  int utf8_console_ = -1;  // unknown until asked
  bool output_to_error_ = false;  // send_output_to_error was called
  bool output_quiet_ = false;  // a write to the stream failed
  bool error_quiet_ = false;
};

// The three fields of the country record from the locale's date and time
// formats (nl_langinfo's D_FMT and T_FMT).
CountryQuery country_from_formats(std::string_view date_format,
                                  std::string_view time_format);

// The user-break flag the signal handler sets (see console/hooks).
extern volatile std::sig_atomic_t g_user_break;

// Sends the break signals to the handler that records them, for the whole
// process, keeping what they did before for restore_break_checking. The
// program calls it first thing, so that a break in its first moments is
// acted on like any other; start_break_checking then finds it done.
void start_recording_breaks();

}  // namespace calreg
