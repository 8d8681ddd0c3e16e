// The host interface over POSIX calls. DOS-form names are made absolute,
// then resolved against the host directories one component at a time, so
// that names compare without regard to case as they do on DOS. Devices,
// FIFOs and planted links are kept away from the places that would hang
// or write through them.
#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/interruptible_write.h"
#include "platform/process_exit.h"
#include "platform/wildcard.h"

namespace calreg {

volatile std::sig_atomic_t g_user_break = 0;

namespace {

void record_break(int) {
  g_user_break = 1;
  g_break_signals = g_break_signals + 1;
}

std::string join_host(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += entry;
  return path;
}

// Components of a path with either separator; empty ones dropped.
std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    std::size_t end = path.find_first_of("\\/");
    std::string_view component = path.substr(0, end);
    if (!component.empty()) components.emplace_back(component);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return components;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The DOS form of a host directory below a drive root: "/" and
// "/home/lab/work" give "\HOME\LAB\WORK". Empty when it is not below it.
std::string dos_directory_below(const std::string& root_path,
                                const std::string& directory_path) {
  std::string root = without_trailing_slashes(root_path);
  std::string directory = without_trailing_slashes(directory_path);
  std::string below;
  if (root == "/") {
    if (directory.empty() || directory[0] != '/') return {};
    below = directory.substr(1);
  } else if (directory == root) {
    below.clear();
  } else if (directory.size() > root.size() &&
             directory.compare(0, root.size(), root) == 0 &&
             directory[root.size()] == '/') {
    below = directory.substr(root.size() + 1);
  } else {
    return {};
  }

  std::string dos;
  for (const std::string& component : split_components(below)) {
    if (component == ".") continue;
    if (component == "..") return {};
    dos += '\\';
    for (char c : component) dos += (c == '/') ? '\\' : c;
  }
  if (dos.empty()) dos = "\\";
  return upper_case(dos);
}

// Listing a directory costs in proportion to its size; asking for each
// spelling in case of a name costs in proportion to 2^letters. A run over
// thousands of reports in one directory looks up its temporary name there
// several times a report, so a large directory is probed rather than
// listed when the name has few letters.
constexpr off_t kSmallDirectoryBytes = 32 * 1024;
constexpr int kMostProbedLetters = 6;

enum class Probe { found, absent, not_probed };

// The last probe's answer, with the directory's state just before it was
// asked. The temporary name is looked up twice in a row (is it free, then
// create it); a directory whose change time has not moved since has gained
// and lost no entry, so the second look-up needs one stat, not the probes.
struct ProbeMemo {
  bool valid = false;
  std::string directory;
  std::string component;
  struct stat state {};
  Probe answer = Probe::not_probed;
  std::string best;
};

ProbeMemo& last_probe() {
  static ProbeMemo memo;
  return memo;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged_directory(const struct stat& before, const struct stat& now) {
  return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
         before.st_nlink == now.st_nlink && before.st_size == now.st_size &&
         same_time(before.st_ctim, now.st_ctim) && same_time(before.st_mtim, now.st_mtim);
}

// The first spelling of `component`, in byte order, that differs from it
// only in the case of ASCII letters and exists in `directory`: exactly the
// entry a listing would choose.
Probe probe_case_spellings(const std::string& directory, const std::string& component,
                           std::string& best) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < component.size(); ++i) {
    char c = component[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
  }
  if (letters.size() > kMostProbedLetters) return Probe::not_probed;
  ProbeMemo& memo = last_probe();
  struct stat status;
  if (memo.valid && memo.directory == directory && memo.component == component &&
      stat(directory.c_str(), &status) == 0 && unchanged_directory(memo.state, status)) {
    if (memo.answer == Probe::found) best = memo.best;
    return memo.answer;
  }
  memo.valid = false;
  // Each spelling is asked for relative to the open directory: one lookup,
  // not the whole path again.
  int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return Probe::not_probed;
  if (fstat(directory_fd, &status) != 0 || status.st_size <= kSmallDirectoryBytes) {
    ::close(directory_fd);
    return Probe::not_probed;
  }
  const struct stat directory_state = status;

  bool found = false;
  std::string spelling = component;
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = spelling[letters[bit]];
      bool lower = (mask >> bit) & 1;
      if (c >= 'a' && c <= 'z' && !lower) c = static_cast<char>(c - 'a' + 'A');
      if (c >= 'A' && c <= 'Z' && lower) c = static_cast<char>(c - 'A' + 'a');
    }
    if (spelling == component || (found && spelling >= best)) continue;
    if (fstatat(directory_fd, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      best = spelling;
      found = true;
    }
  }
  ::close(directory_fd);
  Probe answer = found ? Probe::found : Probe::absent;
  memo = ProbeMemo{true, directory, component, directory_state, answer, found ? best : ""};
  return answer;
}

// The spelling under which `component` is found in `directory`: the exact
// one if it exists, else the first case-insensitive match in byte order,
// else the component as given.
std::string resolve_missing_component(const std::string& directory,
                                      const std::string& component);

std::string resolve_component(const std::string& directory,
                              const std::string& component) {
  struct stat status;
  if (lstat(join_host(directory, component).c_str(), &status) == 0)
    return component;
  return resolve_missing_component(directory, component);
}

// The same for a component known not to exist as spelled.
std::string resolve_missing_component(const std::string& directory,
                                      const std::string& component) {
  std::string probed;
  switch (probe_case_spellings(directory, component, probed)) {
    case Probe::found: return probed;
    case Probe::absent: return component;
    case Probe::not_probed: break;
  }
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return component;
  std::string best;
  bool found = false;
  while (dirent* entry = readdir(listing)) {
    std::string_view entry_name = entry->d_name;
    if (!equal_ignoring_case(entry_name, component)) continue;
    if (!found || entry_name < best) {
      best = entry_name;
      found = true;
    }
  }
  closedir(listing);
  return found ? best : component;
}

// The common case, in one or two lookups instead of one a component: the
// directories spelled on the host as given. The walk one component at a
// time would then choose every one of those spellings (the exact one
// wins), so only the last component may still need looking for.
bool resolve_spelled_as_given(const std::string& start,
                              const std::vector<std::string>& components,
                              std::string& resolved_path, std::string& resolved_parent) {
  if (components.empty()) return false;
  std::string parent = start;
  for (std::size_t i = 0; i + 1 < components.size(); ++i)
    parent = join_host(parent, components[i]);
  std::string path = join_host(parent, components.back());
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (components.size() > 1 && lstat(parent.c_str(), &status) != 0) return false;
    path = join_host(parent, resolve_missing_component(parent, components.back()));
  }
  resolved_path = std::move(path);
  resolved_parent = std::move(parent);
  return true;
}

// The device file a bare printer name writes to, if it is one.
std::optional<std::string> printer_device(std::string_view name) {
  PathParts parts = split_path(name);
  if (parts.has_drive || parts.has_directory || !parts.has_name)
    return std::nullopt;
  if (equal_ignoring_case(parts.name, "LPT1") ||
      equal_ignoring_case(parts.name, "PRN"))
    return "lp0";
  if (equal_ignoring_case(parts.name, "LPT2")) return "lp1";
  if (equal_ignoring_case(parts.name, "LPT3")) return "lp2";
  return std::nullopt;
}

FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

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

class PosixFile final : public File {
 public:
  PosixFile(int fd, PosixHost& host, bool stream_writeback = false)
      : fd_(fd), host_(host), stream_writeback_(stream_writeback) {
    struct stat status;
    bool known = fstat(fd, &status) == 0;
    watch_breaks_ = !known || !S_ISREG(status.st_mode);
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
    if (write_through(data, size, breaks_seen)) return true;
    if (broken_off_) throw UserBreak{};
    return false;
  }

  // The exit path's last flush gives up only on a break that arrives while
  // it waits.
  bool write_at_exit(const void* data, std::size_t size) override {
    if (broken_off_) return false;
    return write_through(data, size, g_break_signals);
  }

  bool rewind() override {
    if (lseek(fd_, 0, SEEK_SET) == 0) return true;
    host_.set_error_number(errno);
    return false;
  }

  bool close() override {
    if (fd_ < 0) return close_succeeded_;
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
  bool watch_breaks_ = false;  // writes can wait: a pipe, a device
  bool broken_off_ = false;    // a break ended a write that waited
  off_t sent_to_ = 0;
  std::size_t unsent_ = 0;
  bool close_succeeded_ = true;
};

}  // namespace

PosixHost::PosixHost(PosixHostConfig config) : config_(std::move(config)) {
  std::string current = config_.current_directory;
  // The process's own working directory is reached through ".", as it is
  // at each call: renamed or moved during the run, it is still the one.
  current_host_directory_ = current.empty() ? "." : current;
  if (current.empty()) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) current = buffer;
  }

  std::string dos_directory;
  auto root = config_.drive_roots.find('C');
  if (root != config_.drive_roots.end() && !current.empty())
    dos_directory = dos_directory_below(root->second, current);
  drives_.set_directory('C', dos_directory);
  current_reached_by_name_ =
      root != config_.drive_roots.end() && reaches_current_directory(root->second);
}

bool PosixHost::reaches_current_directory(const std::string& root) const {
  const std::string& dos_directory = drives_.directory_of('C');
  if (dos_directory.empty()) return false;
  std::string path = root;
  for (const std::string& component : split_components(dos_directory))
    path = join_host(path, resolve_component(path, component));
  struct stat by_name;
  struct stat current;
  return stat(path.c_str(), &by_name) == 0 &&
         stat(current_host_directory_.c_str(), &current) == 0 &&
         identity_of(by_name) == identity_of(current);
}

const DriveContext& PosixHost::drives() const { return drives_; }

bool PosixHost::fail(int error) {
  error_ = error;
  return false;
}

int PosixHost::resolve(std::string_view name, Resolved& resolved) const {
  bool has_drive = name.size() >= 2 && name[1] == ':';
  char drive = has_drive ? upper_case(name.substr(0, 1))[0]
                         : drives_.current_drive;
  auto root = config_.drive_roots.find(drive);
  if (root == config_.drive_roots.end()) return ENOENT;

  std::string start;
  std::vector<std::string> components;
  std::optional<std::string> full =
      full_path(name, drives_, std::numeric_limits<std::size_t>::max());
  if (full) {
    components = split_components(std::string_view(*full).substr(2));
    start = root->second;
    // Names inside the current directory reach it as it is now, whatever
    // case the host gives its components, as long as its DOS form leads
    // there by the rules at all: where an entry spelled exactly so (a
    // case twin) wins, the name means the twin.
    const std::string& current = drives_.directory_of('C');
    std::vector<std::string> current_components = split_components(current);
    bool inside_current = drive == 'C' && current_reached_by_name_ && !current.empty() &&
                          components.size() >= current_components.size();
    for (std::size_t i = 0; inside_current && i < current_components.size();
         ++i) {
      inside_current = equal_ignoring_case(components[i], current_components[i]);
    }
    if (inside_current) {
      start = current_host_directory_;
      components.erase(components.begin(),
                       components.begin() +
                           static_cast<std::ptrdiff_t>(current_components.size()));
    }
  } else {
    // Only a relative name on drive C: can still be resolved: against the
    // host's own current directory, "." and ".." left to the host.
    std::string_view rest = has_drive ? name.substr(2) : name;
    if (drive != 'C' || (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')))
      return ENOENT;
    components = split_components(rest);
    start = current_host_directory_;
  }

  if (resolve_spelled_as_given(start, components, resolved.path, resolved.parent)) return 0;
  std::string path = start;
  std::string parent = start;
  for (const std::string& component : components) {
    parent = path;
    path = join_host(path, resolve_component(path, component));
  }
  resolved.path = std::move(path);
  resolved.parent = std::move(parent);
  return 0;
}

std::string PosixHost::host_path(std::string_view name) const {
  Resolved resolved;
  if (resolve(name, resolved) != 0) return {};
  return resolved.path;
}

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

// Makes an opened regular file this run's results file: refused when no
// one may write it (root may, but the owner said no), locked against a
// second run, then emptied. 0 or the error number (EWOULDBLOCK: another
// run holds it).
int claim_output(int fd, const struct stat& status, bool created) {
  if (!created && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  // A file system without locks still gets its results; only a lock held
  // by another run stops this one.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return EWOULDBLOCK;
  if (!created && ftruncate(fd, 0) != 0) return errno;
  return 0;
}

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
  if (regular) {
    if (int error = claim_output(fd, status, created); error != 0) {
      ::close(fd);
      fail(error);
      return nullptr;
    }
  }
  return std::make_unique<PosixFile>(fd, *this, regular);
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

namespace {

// How many names one pass over a directory keeps: the search's memory does
// not grow with the directory.
constexpr std::size_t kSearchBatch = 1024;

// Of the host spellings of one DOS name, the one the resolver opens: the
// name spelled exactly as the upper-case form, else the first in byte order.
void keep_spelling(std::string& kept, const std::string& dos_name,
                   std::string_view spelling) {
  if (kept == dos_name) return;
  if (spelling == dos_name || spelling < kept) kept = spelling;
}

// One pass over the directory: the next batch of matching names after
// record.last_name, in byte order, each once. 0 or the error number.
int read_search_batch(SearchRecord& record) {
  record.entries.clear();
  record.next = 0;
  DIR* listing = opendir(record.directory.c_str());
  if (listing == nullptr) return errno;

  // DOS name -> the host spelling it stands for.
  std::map<std::string, std::string> batch;
  bool cut = false;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(listing);
    if (entry == nullptr) {
      int error = errno;
      closedir(listing);
      if (error != 0) return error;
      break;
    }
    std::string_view host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    std::string dos_name = upper_case(host_name);
    if (!record.last_name.empty() && dos_name <= record.last_name) continue;
    if (!wildcard_match(record.mask, dos_name)) continue;
    if (batch.size() == kSearchBatch && dos_name > batch.rbegin()->first) {
      cut = true;
      continue;
    }
    auto [place, inserted] = batch.try_emplace(dos_name, host_name);
    if (!inserted) keep_spelling(place->second, dos_name, host_name);
    if (batch.size() > kSearchBatch) {
      batch.erase(std::prev(batch.end()));
      cut = true;
    }
  }

  for (const auto& [dos_name, spelling] : batch) {
    struct stat status;
    bool reached = stat(join_host(record.directory, spelling).c_str(), &status) == 0;
    bool is_regular = reached && S_ISREG(status.st_mode);
    bool is_directory = reached && S_ISDIR(status.st_mode);
    bool hidden = spelling[0] == '.';
    bool wanted = !hidden && (is_regular || (is_directory && record.attributes ==
                                             SearchAttributes::files_and_directories));
    if (!wanted) continue;
    // A backslash in a host name would read as a separator in any DOS name.
    bool nameable = spelling.find('\\') == std::string::npos;
    record.entries.push_back(FoundEntry{nameable ? dos_name : spelling, is_directory,
                                        identity_of(status), nameable});
  }
  if (!batch.empty()) record.last_name = batch.rbegin()->first;
  record.exhausted = !cut;
  return 0;
}

}  // namespace

bool PosixHost::find_first(std::string_view pattern, SearchAttributes attributes,
                           SearchRecord& record) {
  check_break();
  record = SearchRecord{};

  std::size_t drive_length = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
  std::size_t separator = pattern.find_last_of("\\/");
  std::size_t mask_start = (separator == std::string_view::npos ||
                            separator < drive_length)
                               ? drive_length
                               : separator + 1;
  std::string_view directory = pattern.substr(0, mask_start);

  Resolved resolved;
  if (int error = resolve(directory, resolved); error != 0) return fail(error);
  record.directory = resolved.path;
  record.mask = pattern.substr(mask_start);
  record.attributes = attributes;
  record.exhausted = false;
  return find_next(record);
}

bool PosixHost::find_next(SearchRecord& record) {
  check_break();
  while (record.next >= record.entries.size()) {
    if (record.exhausted) return fail(ENOENT);
    if (int error = read_search_batch(record); error != 0) {
      record.exhausted = true;
      record.error = error;
      return fail(error);
    }
  }
  record.current = record.entries[record.next++];
  return true;
}

int PosixHost::error_number() const { return error_; }

void PosixHost::set_error_number(int error) { error_ = error; }

std::string PosixHost::error_text(int error) const { return std::strerror(error); }

std::optional<std::string> PosixHost::environment(const char* variable) const {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

LocalTime PosixHost::local_time() {
  std::time_t now = std::time(nullptr);
  struct tm broken_down {};
  localtime_r(&now, &broken_down);
  LocalTime time;
  time.year = broken_down.tm_year + 1900;
  time.month = broken_down.tm_mon + 1;
  time.day = broken_down.tm_mday;
  time.weekday = broken_down.tm_wday;
  time.hour = broken_down.tm_hour;
  time.minute = broken_down.tm_min;
  time.second = broken_down.tm_sec;
  return time;
}

CountryQuery PosixHost::query_country() {
  errno = 0;
  if (std::setlocale(LC_TIME, "") == nullptr) {
    CountryQuery failed;
    failed.error_number = errno != 0 ? errno : ENOENT;
    error_ = failed.error_number;
    return failed;
  }
  return country_from_formats(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
}

// The results file is the job; the console only shows it. A console
// stream that fails once (its reader gone, a full device) is written no
// more, and the run goes on. Its error is not the run's error number.
void PosixHost::write_console(ConsoleStream stream, std::string_view text) {
  const std::sig_atomic_t breaks_seen = g_break_signals;
  check_break();
  bool output = stream == ConsoleStream::output;
  bool& quiet = output ? output_quiet_ : error_quiet_;
  if (quiet) return;
  int error = write_all(output ? STDOUT_FILENO : STDERR_FILENO, text.data(), text.size(),
                        &breaks_seen);
  if (error == EINTR) throw UserBreak{};
  if (error != 0) quiet = true;
}

int PosixHost::screen_width() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 80;
}

bool PosixHost::console_is_utf8() {
  if (utf8_console_ < 0) {
    std::setlocale(LC_CTYPE, "");
    utf8_console_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? 1 : 0;
  }
  return utf8_console_ == 1;
}

bool PosixHost::output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixHost::break_pending() const { return g_user_break != 0; }

void PosixHost::acknowledge_break() { g_user_break = 0; }

void PosixHost::start_break_checking() {
  if (break_checking_started_) return;
  for (int i = 0; i < 3; ++i) {
    sigaction(kBreakSignals[i], nullptr, &saved_actions_[i]);
    bool ignored = (saved_actions_[i].sa_flags & SA_SIGINFO) == 0 &&
                   saved_actions_[i].sa_handler == SIG_IGN;
    if (ignored) continue;  // nohup and background jobs keep it so
    struct sigaction action {};
    action.sa_handler = record_break;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read must return
    sigaction(kBreakSignals[i], &action, nullptr);
  }
  break_checking_started_ = true;
}

void PosixHost::restore_break_checking() {
  if (!break_checking_started_) return;
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &saved_actions_[i], nullptr);
  break_checking_started_ = false;
}

namespace {

// One conversion of a strftime format: its letter and where it ends.
struct Conversion {
  char letter;
  std::size_t end;
};

std::vector<Conversion> conversions_of(std::string_view format) {
  std::vector<Conversion> conversions;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::strchr("_-0^#", format[j]) != nullptr &&
           format[j] != '\0')
      ++j;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
    if (j >= format.size()) break;
    if (format[j] != '%') conversions.push_back(Conversion{format[j], j + 1});
    i = j + 1;
  }
  return conversions;
}

int date_order_of(std::string_view date_format) {
  std::string order;
  auto note = [&order](char field) {
    if (order.find(field) == std::string::npos) order += field;
  };
  for (const Conversion& conversion : conversions_of(date_format)) {
    switch (conversion.letter) {
      case 'd': case 'e': note('d'); break;
      case 'm': case 'b': case 'B': case 'h': note('m'); break;
      case 'y': case 'Y': note('y'); break;
      case 'D': note('m'); note('d'); note('y'); break;
      case 'F': note('y'); note('m'); note('d'); break;
      default: break;
    }
  }
  if (order == "dmy") return 1;
  if (order == "ymd") return 2;
  return 0;
}

}  // namespace

CountryQuery country_from_formats(std::string_view date_format,
                                  std::string_view time_format) {
  CountryQuery query;
  query.ok = true;
  query.date_order = date_order_of(date_format);

  bool separator_found = false;
  for (const Conversion& conversion : conversions_of(time_format)) {
    char letter = conversion.letter;
    if (letter == 'H' || letter == 'k' || letter == 'T' || letter == 'R')
      query.time_format = 1;
    if (separator_found) continue;
    if (letter == 'T' || letter == 'R' || letter == 'r') {
      query.time_separator = ':';
      separator_found = true;
    } else if (letter == 'H' || letter == 'k' || letter == 'I' || letter == 'l') {
      separator_found = true;
      if (conversion.end < time_format.size()) {
        unsigned char next = static_cast<unsigned char>(time_format[conversion.end]);
        // A multibyte character or a further conversion is no separator.
        bool printable = next >= 0x20 && next <= 0x7E && next != '%';
        if (printable) query.time_separator = static_cast<char>(next);
      }
    }
  }
  return query;
}

}  // namespace calreg
