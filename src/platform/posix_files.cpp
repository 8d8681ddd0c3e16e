// Files on the host: the File over a descriptor, and opening, creating,
// locking and removing by DOS-form name. Devices, FIFOs and planted links
// are kept away from the places that would hang or write through them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/interruptible_write.h"
#include "platform/posix_file.h"
#include "platform/posix_host.h"
#include "platform/posix_names.h"
#include "platform/process_exit.h"

namespace calreg {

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
  // name reaches what it reaches. Made here only if nothing was there.
  struct stat before;
  bool existed = ::stat(path.c_str(), &before) == 0;
  fd = ::open(path.c_str(), kFlags | O_CREAT, 0666);
  created = fd >= 0 && !existed;
  return fd;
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

std::unique_ptr<File> PosixHost::create_exclusive(std::string_view name, mode_t mode) {
  check_break();
  Resolved resolved;
  if (int error = resolve(name, resolved); error != 0) {
    fail(error);
    return nullptr;
  }
  return open_descriptor(resolved.path,
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::unique_ptr<File> PosixHost::create_new(std::string_view name) {
  return create_exclusive(name, 0600);
}

std::unique_ptr<File> PosixHost::create_new_shared(std::string_view name) {
  return create_exclusive(name, 0666);
}

bool PosixHost::rename_file(std::string_view from, std::string_view to, bool replace) {
  check_break();
  if (printer_device(from) || printer_device(to)) return fail(EACCES);
  Resolved source, target;
  if (int error = resolve(from, source); error != 0) return fail(error);
  if (int error = resolve(to, target); error != 0) return fail(error);
  if (replace) {
    if (::rename(source.path.c_str(), target.path.c_str()) != 0) return fail(errno);
    return true;
  }
  if (renameat2(AT_FDCWD, source.path.c_str(), AT_FDCWD, target.path.c_str(),
                RENAME_NOREPLACE) == 0)
    return true;
  // A file system without the flag: a second link that cannot replace
  // anything, then the first name goes.
  if (errno != EINVAL && errno != ENOSYS) return fail(errno);
  if (link(source.path.c_str(), target.path.c_str()) != 0) return fail(errno);
  if (unlink(source.path.c_str()) != 0) return fail(errno);
  return true;
}

// A duplicate of descriptor 1, so that closing the document's file leaves
// the standard output itself open.
std::unique_ptr<File> PosixHost::open_standard_output() {
  check_break();
  int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    fail(errno);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, *this);
}

bool PosixHost::is_symbolic_link(std::string_view name) {
  Resolved resolved;
  if (resolve(name, resolved) != 0) return false;
  struct stat status;
  return lstat(resolved.path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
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
