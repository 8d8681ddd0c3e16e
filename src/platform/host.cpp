#include "platform/host.h"

#include <cerrno>

#include "platform/process_exit.h"

namespace calreg {

int File::write_detached(const void* data, std::size_t size) {
  (void)data;
  (void)size;
  return ENOTSUP;
}

bool Host::find_next(SearchRecord& record) {
  check_break();
  if (record.next >= record.entries.size()) {
    set_error_number(ENOENT);
    return false;
  }
  record.current = record.entries[record.next++];
  return true;
}

void Host::check_break() const {
  if (break_pending()) throw UserBreak{};
}

}  // namespace calreg
