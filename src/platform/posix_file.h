// The File over a POSIX descriptor: reads, writes that a break can end
// when they wait, a long results file handed to the disk as it grows, and
// the emptying and taking back of a claimed results file.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"
#include "platform/interruptible_write.h"
#include "platform/posix_host.h"
#include "platform/posix_names.h"
#include "platform/process_exit.h"

namespace calreg {

inline bool clear_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

inline void set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A long results file is handed to the disk as it grows, a few MiB at a
// time, rather than all at once when it is closed (as ext4 does for a file
// that was emptied and rewritten): the disk then works while the run goes
// on, instead of the run waiting for it at the end.
inline constexpr std::size_t kWritebackStep = 8 * 1024 * 1024;

// The most a kernel copy moves between two checks for a break.
inline constexpr std::size_t kCopyStep = 8 * 1024 * 1024;

// 0 or the error number. Freeing the blocks of a long file takes a while:
// a signal that ends the wait is no reason to give up.
inline int truncate_to_empty(int fd) {
  while (ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, PosixHost& host, bool stream_writeback = false,
            bool old_content = false, bool created = false)
      : fd_(fd), host_(host), stream_writeback_(stream_writeback),
        detachable_(stream_writeback), created_(created), old_content_(old_content) {
    struct stat status;
    bool known = fstat(fd, &status) == 0;
    regular_ = known && S_ISREG(status.st_mode);
    watch_breaks_ = !regular_;
    // A pipe is written without blocking, so that waiting for its reader
    // is a poll that a break ends for certain.
    if (known && S_ISFIFO(status.st_mode)) set_nonblocking(fd);
  }
  ~PosixFile() override { close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  long read(void* buffer, std::size_t size) override {
    host_.check_break();
    for (;;) {
      ssize_t count = ::read(fd_, buffer, size);
      if (count >= 0) return static_cast<long>(count);
      if (errno != EINTR) {
        host_.set_error_number(errno);
        return -1;
      }
      // A break signal ends a blocked read; any other signal is retried.
      if (host_.break_pending()) throw UserBreak{};
    }
  }

  // A break while the write waits ends it. What it held back is not
  // offered again: the device did not take it, and waiting once more would
  // only wait for another break.
  bool write(const void* data, std::size_t size) override {
    const std::sig_atomic_t breaks_seen = g_break_signals;
    host_.check_break();
    if (broken_off_) throw UserBreak{};
    if (!emptied_for_writing()) return false;
    if (write_through(data, size, breaks_seen)) return true;
    if (broken_off_) throw UserBreak{};
    return false;
  }

  // The exit path's last flush gives up only on a break that arrives while
  // it waits.
  bool write_at_exit(const void* data, std::size_t size) override {
    if (broken_off_) return false;
    if (!emptied_for_writing()) return false;
    return write_through(data, size, g_break_signals);
  }

  bool writes_detached() const override { return detachable_; }
  bool detach_writes() override {
    if (regular_) detachable_ = true;
    return detachable_;
  }
  bool created() const override { return created_; }

  int write_detached(const void* data, std::size_t size) override {
    if (int error = empty_claimed(); error != 0) return error;
    int error = write_all(fd_, data, size, nullptr);
    if (error == 0 && stream_writeback_) note_written(size);
    return error;
  }

  void note_detached_error(int error) override { host_.set_error_number(error); }

  int empty_claimed() override {
    if (!old_content_) return emptying_error_;
    old_content_ = false;
    emptying_error_ = truncate_to_empty(fd_);
    return emptying_error_;
  }

  bool rewind() override {
    if (lseek(fd_, 0, SEEK_SET) == 0) return true;
    host_.set_error_number(errno);
    return false;
  }

  // No break check: cutting back is part of the way out of a break. A
  // file shorter than the cut (a write failed before it) is left as it is:
  // lengthening it would fill it with zeros.
  bool cut(std::uint64_t size) override {
    const off_t at = static_cast<off_t>(size);
    struct stat status;
    if (fstat(fd_, &status) != 0) {
      host_.set_error_number(errno);
      return false;
    }
    if (status.st_size < at) return false;
    if (ftruncate(fd_, at) == 0 && lseek(fd_, at, SEEK_SET) == at) return true;
    host_.set_error_number(errno);
    return false;
  }

  bool regular() const override { return regular_; }

  // Between two regular files the kernel copies, without the bytes
  // passing through this process; where it cannot (another file system, a
  // file system without the call) the bytes are read and written.
  bool append_from(File& source) override {
    auto* from = dynamic_cast<PosixFile*>(&source);
    if (!from || !regular_ || !from->regular_) return File::append_from(source);
    if (!emptied_for_writing()) return false;
    for (;;) {
      host_.check_break();
      ssize_t count = copy_file_range(from->fd_, nullptr, fd_, nullptr, kCopyStep, 0);
      if (count == 0) return true;
      if (count > 0) {
        if (stream_writeback_) note_written(static_cast<std::size_t>(count));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
        return File::append_from(source);
      host_.set_error_number(errno);
      return false;
    }
  }

  long read_detached(void* buffer, std::size_t size, int& error) override {
    for (;;) {
      ssize_t count = ::read(fd_, buffer, size);
      if (count >= 0) return static_cast<long>(count);
      if (errno != EINTR) {
        error = errno;
        return -1;
      }
    }
  }

  long read_at(void* buffer, std::size_t size, std::uint64_t offset) override {
    host_.check_break();
    for (;;) {
      ssize_t count = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (count >= 0) return static_cast<long>(count);
      if (errno != EINTR) {
        host_.set_error_number(errno);
        return -1;
      }
      if (host_.break_pending()) throw UserBreak{};
    }
  }

  bool close() override {
    if (fd_ < 0) return close_succeeded_;
    // Never written nor emptied: the old content stays as it was.
    int result = ::close(fd_);
    fd_ = -1;
    // On Linux the descriptor is gone after EINTR; nothing to retry.
    if (result < 0 && errno != EINTR) {
      host_.set_error_number(errno);
      close_succeeded_ = false;
    }
    return close_succeeded_;
  }

  std::optional<FileFacts> facts() const override {
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0) return std::nullopt;
    FileFacts facts;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.modified = static_cast<std::int64_t>(status.st_mtime);
    return facts;
  }

  FileIdentity identity() const override {
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0) return {};
    return identity_of(status);
  }

 private:
  bool write_through(const void* data, std::size_t size, std::sig_atomic_t breaks_seen) {
    int error = write_all(fd_, data, size, watch_breaks_ ? &breaks_seen : nullptr);
    if (error == 0) {
      if (stream_writeback_) note_written(size);
      return true;
    }
    if (error == EINTR) broken_off_ = true;
    host_.set_error_number(error);
    return false;
  }

  // Whether the old content is gone, so that a write cannot leave some of
  // it behind the new; the emptying's error is the host's when not.
  bool emptied_for_writing() {
    if (int error = empty_claimed(); error != 0) {
      host_.set_error_number(error);
      return false;
    }
    return true;
  }

  // Only a hint: a file system without it, or a failure, changes nothing.
  void note_written(std::size_t size) {
    unsent_ += size;
    if (unsent_ < kWritebackStep) return;
    if (sync_file_range(fd_, sent_to_, static_cast<off_t>(unsent_), SYNC_FILE_RANGE_WRITE) != 0)
      stream_writeback_ = false;
    sent_to_ += static_cast<off_t>(unsent_);
    unsent_ = 0;
  }

  int fd_;
  PosixHost& host_;
  bool stream_writeback_;
  bool detachable_;  // a regular results file, or one let: a writer thread may write it
  bool created_;     // made by this open, not there before
  bool watch_breaks_ = false;  // writes can wait: a pipe, a device
  bool regular_ = false;
  bool broken_off_ = false;    // a break ended a write that waited
  off_t sent_to_ = 0;
  std::size_t unsent_ = 0;
  bool close_succeeded_ = true;
  bool old_content_;        // claimed over old content not yet emptied
  int emptying_error_ = 0;  // the emptying failed: the old content stays
};

}  // namespace calreg
