/*
 * Passes console lines straight to the host, or queues copies until release writes them or drop
 * discards them.
 */
#include "reading/held_console.h"

namespace calreg {

void HeldConsole::write(ConsoleStream stream, std::string_view text) {
  if (!holding_) {
    host_.write_console(stream, text);
    return;
  }
  held_.emplace_back(stream, std::string(text));
}

void HeldConsole::release() {
  holding_ = false;
  // Moved out first, so held_ is empty before any line is written.
  std::vector<std::pair<ConsoleStream, std::string>> lines = std::move(held_);
  held_.clear();
  for (const auto& [stream, text] : lines) host_.write_console(stream, text);
}

void HeldConsole::drop() {
  holding_ = false;
  held_.clear();
}

}  // namespace calreg
