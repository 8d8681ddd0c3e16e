// A File that passes every call on to another: a derived one changes
// only the calls it is for (one that keeps an error, or, in the tests,
// one that stages a fault such as a disk that fills).
#pragma once

#include <memory>

#include "platform/host.h"

namespace calreg {

class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  long read(void* buffer, std::size_t size) override { return file_->read(buffer, size); }
  bool write(const void* data, std::size_t size) override { return file_->write(data, size); }
  bool write_at_exit(const void* data, std::size_t size) override {
    return file_->write_at_exit(data, size);
  }
  bool rewind() override { return file_->rewind(); }
  bool cut(std::uint64_t size) override { return file_->cut(size); }
  bool regular() const override { return file_->regular(); }
  long read_detached(void* buffer, std::size_t size, int& error) override {
    return file_->read_detached(buffer, size, error);
  }
  long read_at(void* buffer, std::size_t size, std::uint64_t offset) override {
    return file_->read_at(buffer, size, offset);
  }
  bool writes_detached() const override { return file_->writes_detached(); }
  int write_detached(const void* data, std::size_t size) override {
    return file_->write_detached(data, size);
  }
  void note_detached_error(int error) override { file_->note_detached_error(error); }
  int empty_claimed() override { return file_->empty_claimed(); }
  bool created() const override { return file_->created(); }
  bool close() override { return file_->close(); }
  FileIdentity identity() const override { return file_->identity(); }
  std::optional<FileFacts> facts() const override { return file_->facts(); }
  // append_from is File's own: it copies through write() above, so that a
  // derived write sees every byte.

 private:
  std::unique_ptr<File> file_;
};

}  // namespace calreg
