// A temporary copy whose disk fills once a thread has written `room`
// bytes of it: the copier's write error, without a real full disk.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/host.h"
#include "support/fake_host.h"
#include "support/forwarding_file.h"

namespace calreg::testing {

class FillingCopy final : public ForwardingFile {
 public:
  FillingCopy(std::unique_ptr<File> file, std::size_t room)
      : ForwardingFile(std::move(file)), room_(room) {}
  int write_detached(const void* data, std::size_t size) override {
    if (written_ > room_) return ENOSPC;
    written_ += size;
    return ForwardingFile::write_detached(data, size);
  }

 private:
  std::size_t room_;
  std::size_t written_ = 0;
};

// Gives every new temporary copy a disk that fills after `room` bytes
// written by a thread.
inline std::unique_ptr<File> filling_copy(std::unique_ptr<File> file, std::size_t room) {
  if (!file) return file;
  return std::make_unique<FillingCopy>(std::move(file), room);
}

}  // namespace calreg::testing
