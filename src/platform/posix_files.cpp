// Files on the host: the File over a descriptor, and opening, creating,
// locking and removing by DOS-form name. Devices, FIFOs and planted links
// are kept away from the places that would hang or write through them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/interruptible_write.h"
#include "platform/posix_host.h"
#include "platform/posix_names.h"
#include "platform/process_exit.h"

namespace calreg {

namespace {

bool clear_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

void set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A long results file is handed to the disk as it grows, a few MiB at a
// time, rather than all at once when it is closed (as ext4 does for a file
// that was emptied and rewritten): the disk then works while the run goes
// on, instead of the run waiting for it at the end.
constexpr std::size_t kWritebackStep = 8 * 1024 * 1024;

// 0 or the error number. Freeing the blocks of a long file takes a while:
// a signal that ends the wait is no reason to give up.
int truncate_to_empty(int fd) {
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
    // Never written: the old content still goes, as create promised.
    if (old_content_ && empty_claimed() != 0) {
      host_.set_error_number(emptying_error_);
      close_succeeded_ = false;
    }
    int result = ::close(fd_);
    fd_ = -1;
    // On Linux the descriptor is gone after EINTR; nothing to retry.
    if (result < 0 && errno != EINTR) {
      host_.set_error_number(errno);
      close_succeeded_ = false;
    }
    return close_succeeded_;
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
  bool detachable_;  // a regular results file: a writer thread may write it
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

}  // namespace

std::unique_ptr<File> PosixHost::open_descriptor(const std::string& path,
                                                 int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    fail(errno);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, *this);
}

std::unique_ptr<File> PosixHost::open_read(std::string_view name) {
  check_break();
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) {
    fail(error);
    return nullptr;
  }
  // Non-blocking, so that opening a FIFO cannot wait for a writer; only a
  // regular file is read.
  int fd = ::open(resolved.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(errno);
    return nullptr;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    fail(errno);
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    fail(ENOENT);
    return nullptr;
  }
  if (!clear_nonblocking(fd)) {
    fail(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, *this);
}

namespace {

// Opens an existing output as it is, or creates a new one: an existing
// file is emptied only once it is known to be this run's (claim_output).
// Non-blocking for the open only: a FIFO without a reader must not hang
// the run. -1 and errno on failure.
int open_output(const std::string& path, bool& created) {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  created = false;
  int fd = ::open(path.c_str(), kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  // Made meanwhile, or a link to a file yet to be made: as before, the
  // name reaches what it reaches.
  return ::open(path.c_str(), kFlags | O_CREAT, 0666);
}

// Whether `path` still reaches the file open on `fd`: another run that
// found nothing to do may have removed it, or put a new one there, before
// the lock was had.
bool still_named(const std::string& path, int fd) {
  struct stat named;
  struct stat open;
  if (stat(path.c_str(), &named) != 0 || fstat(fd, &open) != 0) return false;
  return identity_of(named) == identity_of(open);
}

// Makes an opened regular file this run's results file: refused when no
// one may write it (root may, but the owner said no), then locked against
// a second run, and only while its name still reaches it (ESTALE when
// not: the name is to be opened again). Its old content is emptied later
// (File::empty_claimed); whether there is any is asked only under the
// lock, so that what another run wrote just before is never written over
// and left in part. 0 or the error number (EWOULDBLOCK: another run holds
// it).
int claim_output(int fd, const std::string& path, const struct stat& status, bool created,
                 bool& old_content) {
  old_content = false;
  if (!created && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  // A file system without locks still gets its results; only a lock held
  // by another run stops this one.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return EWOULDBLOCK;
  if (!still_named(path, fd)) return ESTALE;
  if (created) return 0;
  struct stat locked;
  if (fstat(fd, &locked) != 0) return errno;
  old_content = locked.st_size > 0;
  return 0;
}

// How often a name that changed under the lock is opened again before the
// run gives up as if another run held it: runs that keep removing and
// making it are another run's doing.
constexpr int kClaimAttempts = 8;

}  // namespace

std::unique_ptr<File> PosixHost::create(std::string_view name) {
  check_break();
  if (has_wildcard(name)) {
    fail(ENOENT);
    return nullptr;
  }
  if (std::optional<std::string> device = printer_device(name)) {
    // A printer that is not there is an error, never a new file.
    return open_descriptor(config_.device_directory + "/" + *device,
                           O_WRONLY | O_CLOEXEC, 0);
  }
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) {
    fail(error);
    return nullptr;
  }
  for (int attempt = 1;; ++attempt) {
    bool created = false;
    int fd = open_output(resolved.path, created);
    if (fd < 0) {
      fail(errno);
      return nullptr;
    }
    struct stat status;
    if (!clear_nonblocking(fd) || fstat(fd, &status) != 0) {
      fail(errno);
      ::close(fd);
      return nullptr;
    }
    bool regular = S_ISREG(status.st_mode);
    bool old_content = false;
    int error = regular ? claim_output(fd, resolved.path, status, created, old_content) : 0;
    if (error == 0)
      return std::make_unique<PosixFile>(fd, *this, regular, old_content, created);
    ::close(fd);
    if (error != ESTALE) {
      fail(error);
      return nullptr;
    }
    if (attempt == kClaimAttempts) {
      fail(EWOULDBLOCK);
      return nullptr;
    }
  }
}

std::unique_ptr<File> PosixHost::create_new(std::string_view name) {
  check_break();
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) {
    fail(error);
    return nullptr;
  }
  return open_descriptor(resolved.path,
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600);
}

bool PosixHost::remove(std::string_view name) {
  check_break();
  if (printer_device(name)) return fail(EACCES);
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) return fail(error);
  if (unlink(resolved.path.c_str()) != 0) return fail(errno);
  return true;
}

bool PosixHost::remove_reached(std::string_view name, const FileIdentity& expected) {
  check_break();
  if (printer_device(name)) return fail(EACCES);
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) return fail(error);
  // Through every link, as the open went: the link itself stays.
  char* target = realpath(resolved.path.c_str(), nullptr);
  if (target == nullptr) return fail(errno);
  const std::string path = target;
  std::free(target);
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return fail(errno);
  if (!S_ISREG(status.st_mode) || identity_of(status) != expected) return fail(ENOENT);
  if (unlink(path.c_str()) != 0) return fail(errno);
  return true;
}

NameStatus PosixHost::query_name(std::string_view name) {
  check_break();
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) {
    fail(error);
    return NameStatus::path_missing;
  }
  struct stat status;
  if (lstat(resolved.path.c_str(), &status) == 0) return NameStatus::exists;
  int error = errno;
  if (error == ENOENT && stat(resolved.parent.c_str(), &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    fail(ENOENT);
    return NameStatus::file_missing;
  }
  fail(error);
  return NameStatus::path_missing;
}

std::optional<FileIdentity> PosixHost::regular_file_identity(std::string_view name) {
  check_break();
  if (printer_device(name)) {
    fail(ENOENT);
    return std::nullopt;
  }
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) {
    fail(error);
    return std::nullopt;
  }
  struct stat status;
  if (stat(resolved.path.c_str(), &status) != 0) {
    fail(errno);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    fail(ENOENT);
    return std::nullopt;
  }
  return identity_of(status);
}

}  // namespace calreg
