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

namespace calreg::testing {

class FillingCopy final : public File {
 public:
  FillingCopy(std::unique_ptr<File> file, std::size_t room) : file_(std::move(file)), room_(room) {}
  long read(void* buffer, std::size_t size) override { return file_->read(buffer, size); }
  bool write(const void* data, std::size_t size) override { return file_->write(data, size); }
  bool write_at_exit(const void* data, std::size_t size) override {
    return file_->write_at_exit(data, size);
  }
  int write_detached(const void* data, std::size_t size) override {
    if (written_ > room_) return ENOSPC;
    written_ += size;
    return file_->write_detached(data, size);
  }
  long read_at(void* buffer, std::size_t size, std::uint64_t offset) override {
    return file_->read_at(buffer, size, offset);
  }
  bool regular() const override { return true; }
  bool rewind() override { return file_->rewind(); }
  bool cut(std::uint64_t size) override { return file_->cut(size); }
  bool close() override { return file_->close(); }
  FileIdentity identity() const override { return file_->identity(); }

 private:
  std::unique_ptr<File> file_;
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
