// The console and the break: writes to the standard streams, the screen's
// width and encoding, and the signal handlers that record a user's break.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>

#include "platform/interruptible_write.h"
#include "platform/posix_host.h"
#include "platform/process_exit.h"

namespace calreg {

volatile std::sig_atomic_t g_user_break = 0;

namespace {

void record_break(int) {
  g_user_break = 1;
  g_break_signals = g_break_signals + 1;
}

}  // namespace

// The results file is the job; the console only shows it. A console
// stream that fails once (its reader gone, a full device) is written no
// more, and the run goes on. Its error is not the run's error number.
void PosixHost::write_console(ConsoleStream stream, std::string_view text) {
  const std::sig_atomic_t breaks_seen = g_break_signals;
  check_break();
  bool output = stream == ConsoleStream::output && !output_to_error_;
  bool& quiet = output ? output_quiet_ : error_quiet_;
  if (quiet) return;
  int error = write_all(output ? STDOUT_FILENO : STDERR_FILENO, text.data(), text.size(),
                        &breaks_seen);
  if (error == EINTR) throw UserBreak{};
  if (error != 0) quiet = true;
}

void PosixHost::send_output_to_error() { output_to_error_ = true; }

bool PosixHost::console_written(ConsoleStream stream) const {
  return stream == ConsoleStream::output ? !output_quiet_ : !error_quiet_;
}

int PosixHost::screen_width() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 80;
}

bool PosixHost::console_is_utf8() {
  if (utf8_console_ < 0) {
    std::setlocale(LC_CTYPE, "");
    utf8_console_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? 1 : 0;
  }
  return utf8_console_ == 1;
}

bool PosixHost::output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixHost::break_pending() const { return g_user_break != 0; }

void PosixHost::acknowledge_break() { g_user_break = 0; }

namespace {

// Signals are the process's, so is what they did before.
struct sigaction g_saved_actions[3];
bool g_recording_breaks = false;

}  // namespace

void start_recording_breaks() {
  if (g_recording_breaks) return;
  for (int i = 0; i < 3; ++i) {
    sigaction(kBreakSignals[i], nullptr, &g_saved_actions[i]);
    bool ignored = (g_saved_actions[i].sa_flags & SA_SIGINFO) == 0 &&
                   g_saved_actions[i].sa_handler == SIG_IGN;
    if (ignored) continue;  // nohup and background jobs keep it so
    struct sigaction action {};
    action.sa_handler = record_break;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read must return
    sigaction(kBreakSignals[i], &action, nullptr);
  }
  g_recording_breaks = true;
}

void PosixHost::start_break_checking() { start_recording_breaks(); }

void PosixHost::restore_break_checking() {
  if (!g_recording_breaks) return;
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &g_saved_actions[i], nullptr);
  g_recording_breaks = false;
}

}  // namespace calreg
