#include "console/hooks.h"

#include "platform/process_exit.h"

namespace calreg {

void install_break_handling(Host& host) { host.start_break_checking(); }

void handle_user_break(Host& host) {
  host.acknowledge_break();
  try {
    host.write_console(ConsoleStream::output,
                       "\nUser-requested abort.  Program aborting ...\n");
  } catch (const UserBreak&) {
    // A second break while the message goes out: the run ends anyway.
  }
}

void set_normal_cursor(Host& host) {
  // Cursor visible, in the terminal's default shape; only a terminal
  // understands the sequences.
  if (host.output_is_terminal())
    host.write_console(ConsoleStream::output, "\x1b[?25h\x1b[0 q");
}

void restore_console_state(Host& host) {
  host.acknowledge_break();
  try {
    set_normal_cursor(host);
  } catch (const UserBreak&) {
  }
  host.restore_break_checking();
}

}  // namespace calreg
