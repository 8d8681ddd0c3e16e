// The start-up and exit hooks: a user's break ends the run through the
// normal exit path with its message and status 1; at every orderly end the
// break signals get their previous dispositions back and the cursor its
// normal shape.
#pragma once

#include "platform/host.h"

namespace calreg {

void install_break_handling(Host& host);
// Acting on a noticed break: the message on the output stream.
void handle_user_break(Host& host);
void restore_console_state(Host& host);
void set_normal_cursor(Host& host);

}  // namespace calreg
