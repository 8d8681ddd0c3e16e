// The console lines of a report, held back while they may still have to be
// taken back: while its copy is being made beside the analysis, a copy
// that fails must show its error alone, as when the copy came first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace calreg {

class HeldConsole {
 public:
  explicit HeldConsole(Host& host) : host_(host) {}

  // Written at once, or held while hold() is on.
  void write(ConsoleStream stream, std::string_view text);
  void hold() { holding_ = true; }
  // Writes what was held, in order, and holds no more.
  void release();
  // Forgets what was held, and holds no more.
  void drop();

 private:
  Host& host_;
  bool holding_ = false;
  // A report's warnings are few (at most ten readings, and a line each
  // for the calibration), so holding them costs little.
  std::vector<std::pair<ConsoleStream, std::string>> held_;
};

}  // namespace calreg
