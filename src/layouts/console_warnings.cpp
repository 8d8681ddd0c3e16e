/*
 * Passes warnings straight to the error stream, or queues them while a report is provisional,
 * until confirming writes them or taking back drops them.
 */
#include "layouts/console_warnings.h"

namespace calreg {

void ConsoleWarnings::write(std::string_view text) {
  if (!holding_) {
    host_.write_console(ConsoleStream::error, text);
    return;
  }
  held_.emplace_back(text);
}

void ConsoleWarnings::report_confirmed() {
  holding_ = false;
  // The queue is emptied before writing, so a UserBreak out of write_console leaves no line held
  // to be written twice.
  std::vector<std::string> lines = std::move(held_);
  held_.clear();
  for (const std::string& text : lines) host_.write_console(ConsoleStream::error, text);
}

void ConsoleWarnings::report_taken_back() {
  holding_ = false;
  held_.clear();
}

}  // namespace calreg
