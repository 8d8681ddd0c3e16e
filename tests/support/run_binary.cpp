/*
 * Starts a program in a forked child whose limits, signals, descriptors and environment come from
 * RunOptions, and gathers what it does into a RunResult. The parent polls two descriptors,
 * standard output (a pipe or a pseudo-terminal) and standard error, in one loop that also sends
 * the requested signals, samples memory and closes a reader that reached its limit. Only when both
 * streams have ended does it reap the child and fill in the status and times. Helpers for files
 * and temporary directories follow, and the loop itself uses read_host_file to watch for its file
 * trigger.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace calreg::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Runs between fork and execve and must not return into the test's code. It leaves by _exit so
// that the test process's exit handlers and buffered output are not run a second time: status 126
// means the directory could not be entered, 127 that execve failed.
[[noreturn]] void child(const RunOptions& options, int out_fd, int err_fd, int tty_fd) {
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  if (options.file_size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                 static_cast<rlim_t>(options.file_size_limit)};
    // With SIGXFSZ at its default, a write beyond the limit kills the program; with it in
    // ignored_signals, the write fails with EFBIG instead.
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.address_space_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                 static_cast<rlim_t>(options.address_space_limit)};
    // Holds from here on, so the argument and environment strings built below are allocated under
    // it too.
    setrlimit(RLIMIT_AS, &limit);
  }
  // Whatever the test process does with them (a background job ignores
  // SIGINT), the program starts with the defaults, unless the test asks
  // otherwise.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  // Must follow the reset above, or the defaults would win. Ignored signals stay ignored across
  // execve.
  for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
  int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  if (tty_fd >= 0) {
    // Only a session leader can take a controlling terminal, so setsid has to precede TIOCSCTTY.
    // Standard error still goes to its pipe.
    setsid();
    ioctl(tty_fd, TIOCSCTTY, 0);
    dup2(tty_fd, 1);
  } else if (!options.stdout_file.empty()) {
    int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
  } else {
    // dup2 leaves the copy without close-on-exec, so descriptor 1 survives execve while the
    // original pipe end closes there.
    dup2(out_fd, 1);
  }
  // Copies descriptor 1 as it stands now, be it terminal, file or pipe, so standard output must be
  // settled first.
  dup2(options.stderr_to_stdout ? 1 : err_fd, 2);
  if (options.nonblocking_console) {
    for (int fd : {1, 2}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // Closing comes last: with stderr_to_stdout, descriptor 2 keeps its own copy of the stream after
  // 1 is closed.
  if (options.close_stdout) close(1);
  if (options.close_stderr) close(2);

  std::string binary = options.binary.empty() ? CALREG_BINARY : options.binary;
  std::vector<std::string> args{binary};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  // These pointers refer into `args`, which must not change after this; `envp` depends on `env` in
  // the same way.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (auto& [k, v] : options.environment) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(binary.c_str(), argv.data(), envp.data());
  _exit(127);
}

// The peak resident set (VmHWM, KiB) of the process once it runs
// `binary`, 0 before. Before the exec the child is a copy of the test
// process, whose size says nothing about the program; the rusage of
// wait4 would count that copy too.
long peak_rss_after_exec(pid_t pid, const std::string& binary) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  // /proc/PID/exe names the test binary until the exec. A link that cannot be read gives an empty
  // path, which does not match either, so the sample is 0.
  if (std::filesystem::read_symlink(proc + "/exe", error) !=
      std::filesystem::canonical(binary, error))
    return 0;
  std::ifstream status(proc + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the padding and stops at the unit: "VmHWM:    5124 kB" gives 5124.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace

RunResult run_calreg(const RunOptions& options) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the spare pipe ends out of the program; a write end left open there would
  // hold back the end of the stream.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  if (options.console_pipe_bytes > 0) {
    // The kernel rounds the size up to at least one page, so asking for 1 gives 4096 bytes where
    // pages are 4 KiB.
    fcntl(out_pipe[1], F_SETPIPE_SZ, options.console_pipe_bytes);
    fcntl(err_pipe[1], F_SETPIPE_SZ, options.console_pipe_bytes);
  }
  int master = -1, slave = -1;
  if (options.terminal_columns > 0) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = static_cast<unsigned short>(options.terminal_columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  const std::string binary = options.binary.empty() ? CALREG_BINARY : options.binary;
  // Taken before the fork, so `seconds` includes starting the process.
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) child(options, out_pipe[1], err_pipe[1], slave);
  // The parent's write ends must go, or its reads would never see the end of the streams and the
  // loop below would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (master >= 0) {
    // The terminal's output replaces the pipe's; the pipe just closes.
    close(slave);
    close(out_pipe[0]);
    out_pipe[0] = master;
  }

  RunResult result;
  // With no signals to send, this starts true and the sending step is skipped. With signals but no
  // trigger text or file, `triggered` starts true and the delay counts from the start of the run.
  bool signalled = options.signals.empty();
  bool triggered = options.signal_when_output_has.empty() &&
                   options.signal_when_file_has.first.empty();
  Clock::time_point trigger_time = start;
  Clock::time_point signal_time;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  const long read_limits[2] = {options.stdout_read_limit, options.stderr_read_limit};
  // Nothing is drained during this sleep, so a program that fills its pipe blocks, or gets EAGAIN
  // on a nonblocking one.
  if (options.read_delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(options.read_delay_ms));
  while (open_fds > 0) {
    for (int i = 0; i < 2; ++i) {
      const std::string& got = i == 0 ? result.out : result.err;
      // A limit of 0 is met before the first read, so that reader closes at once; a negative limit
      // never is.
      if (fds[i].fd < 0 || read_limits[i] < 0 || static_cast<long>(got.size()) < read_limits[i])
        continue;
      // The reader goes away: the program's next write there fails.
      close(fds[i].fd);
      fds[i].fd = -1;
      --open_fds;
    }
    if (open_fds == 0) break;
    if (!signalled && triggered &&
        Clock::now() - trigger_time >= std::chrono::milliseconds(options.signal_delay_ms)) {
      for (std::size_t i = 0; i < options.signals.size(); ++i) {
        if (i > 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(options.signal_interval_ms));
        // The child is not reaped until after the loop, so its pid cannot have passed to another
        // process.
        kill(pid, options.signals[i]);
      }
      signal_time = Clock::now();
      signalled = true;
    }
    // The short timeout keeps the signal delay, the file trigger and the memory samples going
    // while the program is silent.
    int timeout = signalled ? 10 : 5;
    // poll skips negative descriptors, which is how a closed stream drops out.
    int ready = poll(fds, 2, timeout);
    result.max_rss_kb = std::max(result.max_rss_kb, peak_rss_after_exec(pid, binary));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      std::size_t want = sizeof buf;
      std::string& got = i == 0 ? result.out : result.err;
      // Never reads past the limit: with a limit of 10 and 7 bytes held, it asks for 3, and the
      // next pass closes the reader.
      if (read_limits[i] >= 0)
        want = std::min(want, static_cast<std::size_t>(read_limits[i]) - got.size());
      ssize_t n = read(fds[i].fd, buf, want);
      // The end of a pipe reads as 0, while a pseudo-terminal's master fails with EIO once the
      // other side is closed; both end the stream.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
    }
    // Searches everything captured so far, so a text split across two reads is still found.
    bool seen = !options.signal_when_output_has.empty() &&
                result.out.find(options.signal_when_output_has) != std::string::npos;
    const auto& [path, text] = options.signal_when_file_has;
    // A file that does not exist yet reads as empty, so waiting for it needs no special case.
    seen = seen || (!path.empty() && read_host_file(path).find(text) != std::string::npos);
    if (!triggered && seen) {
      triggered = true;
      trigger_time = Clock::now();
    }
  }
  int status = 0;
  // The last look before the exit, then the end itself.
  result.max_rss_kb = std::max(result.max_rss_kb, peak_rss_after_exec(pid, binary));
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  auto end = Clock::now();
  result.seconds = std::chrono::duration<double>(end - start).count();
  // If both streams end before the delay is over, no signal is sent and the time stays -1.
  if (!options.signals.empty() && signalled)
    result.signal_to_exit_seconds = std::chrono::duration<double>(end - signal_time).count();
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.killed_by = WTERMSIG(status);
  return result;
}

RunResult run_calreg_in(const std::string& directory, std::vector<std::string> arguments,
                        std::map<std::string, std::string> env) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.directory = directory;
  // Set last, so it replaces an LC_ALL passed in `env`.
  env["LC_ALL"] = "C";
  options.environment = std::move(env);
  return run_calreg(options);
}

// Copies the text between matches and resumes at the CR LF, which is kept: "REPORT TIME:
// 10:15\r\n" becomes "REPORT TIME: *\r\n". A final line without CR LF is left as it is.
std::string mask_report_time(const std::string& results) {
  const std::string key = "REPORT TIME: ";
  std::string masked;
  std::size_t from = 0;
  for (std::size_t at; (at = results.find(key, from)) != std::string::npos;) {
    std::size_t end = results.find("\r\n", at);
    if (end == std::string::npos) break;
    masked += results.substr(from, at - from) + key + "*";
    from = end;
  }
  return masked + results.substr(from);
}

// A file that cannot be opened gives an empty string rather than an error; run_calreg relies on
// this while polling its file trigger.
std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string read_example(const std::string& name) {
  return read_host_file(std::string(CALREG_SOURCE_DIR) + "/examples/" + name);
}

void write_host_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// mkdtemp creates the directory for its owner alone (mode 0700), so a run as another user needs it
// opened first.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "calreg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace calreg::testing
