/*
 * Fallbacks for files and hosts that lack an operation, which refuse it or give a default value,
 * and the shared steps built on the virtual calls: block copying, walking a search batch and the
 * break check.
 */
#include "platform/host.h"

#include <cerrno>
#include <vector>

#include "platform/process_exit.h"

namespace calreg {

int File::write_detached(const void* data, std::size_t size) {
  (void)data;
  (void)size;
  return ENOTSUP;
}

long File::read_detached(void* buffer, std::size_t size, int& error) {
  (void)buffer;
  (void)size;
  error = ENOTSUP;
  return -1;
}

long File::read_at(void* buffer, std::size_t size, std::uint64_t offset) {
  (void)buffer;
  (void)size;
  (void)offset;
  return -1;
}

bool File::append_from(File& source) {
  constexpr std::size_t kBlock = 256 * 1024;
  std::vector<char> block(kBlock);
  for (;;) {
    // A short read is no end: only 0 finishes the copy.
    const long got = source.read(block.data(), block.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write(block.data(), static_cast<std::size_t>(got))) return false;
  }
}

LocalTime Host::local_time_at(std::int64_t seconds) {
  (void)seconds;
  return LocalTime{};
}

std::unique_ptr<File> Host::open_standard_output() {
  set_error_number(ENOTSUP);
  return nullptr;
}

bool Host::find_next(SearchRecord& record) {
  // Checked before the record is touched, so a break leaves the search where it stood.
  check_break();
  if (record.next >= record.entries.size()) {
    set_error_number(ENOENT);
    return false;
  }
  // At the batch's end `current` still holds the entry delivered last.
  record.current = record.entries[record.next++];
  return true;
}

void Host::check_break() const {
  if (break_pending()) throw UserBreak{};
}

}  // namespace calreg
