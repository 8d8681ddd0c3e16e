// A File over a string the test owns: writes append to it, reads come from
// it, and writes can be made to fail, so that the text streams can be
// checked byte for byte without touching the disk.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/host.h"

namespace calreg::testing {

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string& bytes) : bytes_(bytes) {}

  // From now on every write fails and stores nothing.
  bool fail_writes = false;
  bool closed = false;

  long read(void* buffer, std::size_t size) override {
    std::size_t left = bytes_.size() - position_;
    std::size_t count = size < left ? size : left;
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<long>(count);
  }
  bool write(const void* data, std::size_t size) override {
    if (fail_writes) return false;
    bytes_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool write_at_exit(const void* data, std::size_t size) override {
    return write(data, size);
  }
  bool rewind() override {
    position_ = 0;
    return true;
  }
  bool cut(std::uint64_t size) override {
    if (size > bytes_.size()) return false;  // never longer
    bytes_.resize(size);
    position_ = bytes_.size();
    return true;
  }
  bool close() override {
    closed = true;
    return true;
  }
  FileIdentity identity() const override { return {}; }

 private:
  std::string& bytes_;
  std::size_t position_ = 0;
};

}  // namespace calreg::testing
