#include "console/fatal.h"

#include <new>
#include <string>

#include "platform/dos_path.h"
#include "platform/process_exit.h"

namespace calreg {

namespace {

// One run ends at most once on a fatal error: its message is kept for the
// record of the run. Out of memory, it is a text that needs none.
std::string g_fatal_message;
bool g_out_of_memory = false;
constexpr std::string_view kOutOfMemory = "Not enough memory!";

void keep_message(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\a')) text.remove_prefix(1);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  try {
    g_fatal_message = text;
  } catch (const std::bad_alloc&) {
    g_out_of_memory = true;
  }
}

}  // namespace

void fatal_error(Host& host, std::string_view message) {
  std::string text = "\n\a";
  text += message;
  text += '\n';
  keep_message(text);
  host.write_console(ConsoleStream::error, text);
  throw ProcessExit{1};
}

void fatal_file_error(Host& host, std::string_view name) {
  write_file_error(host, name);
  throw ProcessExit{1};
}

void forget_fatal_message() {
  g_fatal_message.clear();
  g_out_of_memory = false;
}

std::string_view fatal_message() {
  if (g_out_of_memory) return kOutOfMemory;
  return g_fatal_message;
}

void write_file_error(Host& host, std::string_view name) {
  std::string text = "\n\a";
  text += printable_name(name);
  text += ": ";
  text += host.error_text(host.error_number());
  text += '\n';
  keep_message(text);
  host.write_console(ConsoleStream::error, text);
}

void fatal_out_of_memory(Host& host) {
  g_out_of_memory = true;
  host.write_console(ConsoleStream::error, "\n\aNot enough memory!\n");
  throw ProcessExit{1};
}

}  // namespace calreg
