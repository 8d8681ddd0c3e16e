// Runs the real calreg binary in a child process with a controlled
// environment and working directory, and captures its standard output,
// standard error and exit status. Options cover what the end-to-end tests
// need: a file-size limit, ignored signals, a signal sent mid-run.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace calreg::testing {

struct RunOptions {
  std::vector<std::string> arguments;  // after the program's name
  std::string directory;               // working directory; empty: unchanged
  // The child's whole environment. PATH is not added.
  std::map<std::string, std::string> environment{{"LC_ALL", "C"}};
  long file_size_limit = -1;           // RLIMIT_FSIZE in bytes; -1: none
  std::vector<int> ignored_signals;    // set to SIG_IGN before exec
  std::vector<int> signals;            // sent, in turn, once the trigger is seen
  std::string signal_when_output_has; // trigger: this text on stdout
  // trigger: this file holds this text (path, text)
  std::pair<std::string, std::string> signal_when_file_has;
  int signal_delay_ms = 0;             // then wait this long
  int signal_interval_ms = 0;          // and this long between two signals
  std::string stdout_file;             // redirect stdout to this host file
  std::string binary;                  // empty: the calreg under test
  int terminal_columns = 0;            // >0: stdout is a pseudo-terminal this wide
  long address_space_limit = -1;       // RLIMIT_AS in bytes; -1: none
  // The console's descriptors; by default two pipes, read to the end.
  bool close_stdout = false;           // the program starts with descriptor 1 closed
  bool close_stderr = false;           // ... with descriptor 2 closed
  bool stderr_to_stdout = false;       // 2>&1: both streams into stdout's pipe
  long stdout_read_limit = -1;         // the reader closes its end after this many bytes
  long stderr_read_limit = -1;
  bool nonblocking_console = false;    // the program's ends of the pipes are O_NONBLOCK
  int console_pipe_bytes = 0;          // >0: each pipe holds only this much
  int read_delay_ms = 0;               // the reader starts this late
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;        // exit status, or -1 when killed by a signal
  int killed_by = 0;      // the signal that killed it
  double seconds = 0;     // wall time of the run
  double signal_to_exit_seconds = -1;  // from the signal to the exit
  long max_rss_kb = 0;    // the program's peak resident set (KiB), sampled
};

RunResult run_calreg(const RunOptions& options);

// The common case: the binary in `directory`, under LC_ALL=C plus `env`.
RunResult run_calreg_in(const std::string& directory, std::vector<std::string> arguments,
                        std::map<std::string, std::string> env = {});

// A small, complete report: an operator, the BLANK and two standards, one
// sample.
inline const std::string kSmallReport =
    "OPERATOR             Ann\nSAMPLE\nBLANK       0.0\n"
    "STANDARD 1  1.0               0.1\nSTANDARD 2  2.0               0.2\n"
    "SAMPLE\n-\nS1                            0.15\n";

// The results with every "REPORT TIME: ..." line's text replaced by "*".
std::string mask_report_time(const std::string& results);

// Host-file helpers for the tests.
std::string read_host_file(const std::string& path);
void write_host_file(const std::string& path, const std::string& bytes);
// A bundled example report (examples/NAME).
std::string read_example(const std::string& name);

// A fresh directory under the system's temporary directory, removed by the
// destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace calreg::testing
