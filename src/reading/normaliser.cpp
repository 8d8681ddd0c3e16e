#include "reading/normaliser.h"

#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "console/fatal.h"
#include "platform/process_exit.h"
#include "reading/copy_follower.h"

namespace calreg {

namespace {

constexpr unsigned kLastNumber = 65534;
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kCopyOpenError[] = "Error opening temporary file!\n";
constexpr char kCopyWriteError[] = "Error writing temporary file!\n";

// Walks the candidate names in their order: each directory (TMP, TEMP, the
// current one), each number from 0 on. next() resumes after the last name
// it gave, so a name taken meanwhile just moves the search on.
class TemporaryNames {
 public:
  explicit TemporaryNames(Host& host) : host_(host) {
    for (const char* variable : {"TMP", "TEMP"}) {
      if (auto value = host.environment(variable)) directories_.push_back(*value);
    }
    directories_.push_back("");
  }

  std::optional<std::string> next() {
    while (directory_ < directories_.size()) {
      const std::string& dir = directories_[directory_];
      while (number_ <= kLastNumber) {
        std::string name = temporary_copy_name(dir, number_++);
        NameStatus status = host_.query_name(name);
        if (status == NameStatus::file_missing) return name;
        if (status == NameStatus::path_missing) break;
      }
      ++directory_;
      number_ = 0;
    }
    return std::nullopt;
  }

 private:
  Host& host_;
  std::vector<std::string> directories_;
  std::size_t directory_ = 0;
  unsigned number_ = 0;
};

// The message for a copy that cannot be made, with the line under it that
// names the directory and the system's reason (a read-only disk, say).
[[noreturn]] void copy_not_made(Host& host, const std::string& name) {
  const int error = host.error_number();
  std::string directory;
  std::size_t cut = name.find_last_of("\\/:");
  if (cut == std::string::npos) {
    const std::string& current = host.drives().directory_of('C');
    directory = "C:" + (current.empty() ? std::string("\\") : current);
  }
  else if (cut > 0 && name[cut] != ':' && name[cut - 1] != ':')
    directory = name.substr(0, cut);
  else
    directory = name.substr(0, cut + 1);
  fatal_error(host, std::string(kCopyOpenError) + printable_name(directory) + ": " +
                        host.error_text(error) + "\n");
}

// Created exclusively and never through a link: a name taken meanwhile, or
// planted as a link, moves on to the next number, which `name` then holds.
std::unique_ptr<File> create_copy(Host& host, TemporaryNames& names, std::string& name) {
  std::unique_ptr<File> copy = host.create_new(name);
  while (!copy) {
    int error = host.error_number();
    if (error != EEXIST && error != ELOOP) copy_not_made(host, name);
    std::optional<std::string> next = names.next();
    if (!next) fatal_error(host, kCopyOpenError);
    name = *next;
    copy = host.create_new(name);
  }
  return copy;
}

}  // namespace

void remove_copy(Host& host, const std::string& name) {
  bool broken = host.break_pending();
  if (broken) host.acknowledge_break();
  try {
    host.remove(name);
  } catch (const UserBreak&) {
    // Another break before the removal: acknowledged once more, it waits
    // no longer.
    host.acknowledge_break();
    host.remove(name);
    broken = true;
  }
  if (broken) throw UserBreak{};
}

std::optional<std::string> find_temporary_name(Host& host) {
  return TemporaryNames(host).next();
}

std::string temporary_copy_name(const std::string& directory, unsigned number) {
  std::string name = directory;
  if (!name.empty()) {
    char last = name.back();
    if (last != '/' && last != '\\' && last != ':') name += '\\';
  }
  name += "CALRE";
  name += std::to_string(number);
  name += ".$$$";
  return name;
}

bool is_temporary_copy_name(std::string_view name) {
  std::size_t separator = name.find_last_of("\\/:");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  constexpr std::string_view kStem = "CALRE";
  constexpr std::string_view kExtension = ".$$$";
  if (name.size() <= kStem.size() + kExtension.size()) return false;
  if (!equal_ignoring_case(name.substr(0, kStem.size()), kStem)) return false;
  if (name.substr(name.size() - kExtension.size()) != kExtension) return false;
  std::string_view number =
      name.substr(kStem.size(), name.size() - kStem.size() - kExtension.size());
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The copy as the analysis reads it while the copier still writes it:
// never past what is written, and a failed copier told as the copy's own
// failure would have been.
class WorkingCopy::FollowingFile final : public File {
 public:
  explicit FollowingFile(WorkingCopy& owner) : owner_(owner) {}
  long read(void* buffer, std::size_t size) override {
    if (!owner_.follower_) return 0;
    bool placed = false;
    long got = owner_.follower_->read_at(buffer, size, position_, owner_.host_, placed);
    if (placed) owner_.placed_so_far_ = true;
    if (got > 0) position_ += static_cast<std::uint64_t>(got);
    if (got < 0 && owner_.follower_->outcome().failed) owner_.copier_failed();
    owner_.note_if_complete();
    return got;
  }
  bool write(const void*, std::size_t) override { return false; }
  bool write_at_exit(const void*, std::size_t) override { return false; }
  bool rewind() override {
    position_ = 0;
    return true;
  }
  bool cut(std::uint64_t) override { return false; }
  bool close() override { return true; }
  FileIdentity identity() const override {
    return owner_.file_ ? owner_.file_->identity() : FileIdentity{};
  }

 private:
  WorkingCopy& owner_;
  std::uint64_t position_ = 0;
};

WorkingCopy::WorkingCopy(Host& host) : host_(host) {}

WorkingCopy::~WorkingCopy() {
  end_report();
  reader_.reset();
  if (file_) file_->close();
}

bool WorkingCopy::fill(std::string_view report_path, const Speculation* speculation) {
  end_report();
  reader_.reset();
  report_facts_.reset();
  report_sha256_.clear();
  // A new copy takes the first free name before anything else is done.
  std::optional<TemporaryNames> names;
  std::optional<std::string> name;
  if (!file_) {
    names.emplace(host_);
    name = names->next();
    if (!name) return false;
  }

  // The buffers come first, so that a lack of memory leaves no copy behind.
  // Not zeroed: every byte is read or written before it is used. Made once,
  // for every report.
  if (!in_) {
    in_ = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
    out_ = std::make_unique_for_overwrite<unsigned char[]>(ReportCleaner::room_for(kBlockSize));
  }

  report_ = host_.open_read(report_path);
  if (!report_) fatal_file_error(host_, report_path);
  report_path_ = report_path;
  report_facts_ = report_->facts();

  if (file_) {
    // The copy of the report before, emptied: no name is looked up, made
    // or removed for each report.
    if (!file_->empty()) abandon(false, report_path);
  } else {
    file_ = create_copy(host_, *names, *name);
    name_ = std::move(*name);
  }

  // Whatever runs short of memory from here on, the copy does not stay.
  try {
    copy_cleaned(speculation);
  } catch (const std::bad_alloc&) {
    discard();
    throw;
  } catch (const UserBreak&) {
    remove();
    throw;
  }
  return true;
}

void WorkingCopy::copy_cleaned(const Speculation* speculation) {
  cleaner_ = ReportCleaner{};
  if (digest_) digest_->reset();
  placed_so_far_ = false;
  std::uint64_t written = 0;
  bool may_follow = speculation && report_->regular() && file_->regular();
  for (int block = 0;; ++block) {
    if (may_follow && block == kBlocksBeforeFollowing && follow(written, *speculation)) return;
    long got = report_->read(in_.get(), kBlockSize);
    if (got == 0) break;
    if (got < 0) abandon(true, report_path_);
    std::size_t size = static_cast<std::size_t>(got);
    if (digest_) digest_->add(in_.get(), size);
    const unsigned char* cleaned = in_.get();
    std::size_t n = size;
    if (!cleaner_.take_if_clean(in_.get(), size)) {
      n = cleaner_.clean(in_.get(), size, out_.get());
      cleaned = out_.get();
    }
    if (n > 0 && !file_->write(cleaned, n)) abandon(false, report_path_);
    written += n;
  }
  std::size_t rest = cleaner_.finish(out_.get());
  if (rest > 0 && !file_->write(out_.get(), rest)) abandon(false, report_path_);
  placed_so_far_ = cleaner_.placed();
  note_digest();
  report_->close();
  report_.reset();
  // Read back through the descriptor that wrote it: nothing can be swapped
  // in under the name, and the copy's mode (whatever the umask made of it)
  // does not matter.
  if (!file_->rewind()) {
    discard();
    fatal_file_error(host_, name_);
  }
}

// The rest of a long report is copied by a thread while the analysis reads
// what is there: false when no thread can be had.
bool WorkingCopy::follow(std::uint64_t written, const Speculation& speculation) {
  follower_ = CopyFollower::start(*report_, *file_, written, cleaner_,
                                  digest_.get(), in_.get(), kBlockSize,
                                  out_.get());
  if (!follower_) return false;
  reader_ = std::make_unique<FollowingFile>(*this);
  speculation_ = &speculation;
  speculation.begin();
  return true;
}

// The copier has ended well: the digest is whole, and the thread no
// longer touches it.
void WorkingCopy::note_digest() {
  if (digest_) report_sha256_ = digest_->finish();
}

void WorkingCopy::note_if_complete() {
  if (!speculation_ || !follower_->complete()) return;
  note_digest();
  const Speculation* speculation = speculation_;
  speculation_ = nullptr;
  speculation->confirm();
}

// The copier failed: what the analysis made of the copy so far is taken
// back, and the failure told as if the copy had been made first.
void WorkingCopy::copier_failed() {
  CopyFollower::Outcome outcome = follower_->outcome();
  std::string report_path = report_path_;
  end_report();
  host_.set_error_number(outcome.error);
  abandon(outcome.report_error, report_path);
}

bool WorkingCopy::unconfirmed() const { return speculation_ != nullptr; }

void WorkingCopy::take_back_unconfirmed() noexcept {
  if (speculation_) end_report();
}

File& WorkingCopy::file() { return reader_ ? static_cast<File&>(*reader_) : *file_; }

void WorkingCopy::finish_reading() {
  if (!speculation_) return;
  // The reader stopped before the copy's end: the copy must still be
  // whole before the report counts as done.
  if (!follower_->wait_for_end(host_)) copier_failed();
  note_if_complete();
}

// A report that ends before its copy was known complete, in whatever way,
// takes back what the analysis showed of it.
void WorkingCopy::end_report() {
  follower_.reset();
  if (const Speculation* speculation = speculation_) {
    speculation_ = nullptr;
    speculation->take_back();
  }
  if (report_) report_->close();
  report_.reset();
}

// Removes the unfinished copy and ends the run, keeping the error number
// that caused it for the message.
void WorkingCopy::abandon(bool report_error, std::string_view report_path) {
  std::string path(report_path);
  discard();
  if (report_error) fatal_file_error(host_, path);
  fatal_error(host_, kCopyWriteError);
}

void WorkingCopy::discard() {
  end_report();
  if (!file_) return;
  int error = host_.error_number();
  file_->close();
  file_.reset();
  host_.remove(name_);
  host_.set_error_number(error);
}

void WorkingCopy::remove() {
  end_report();
  if (!file_) return;
  file_->close();
  file_.reset();
  remove_copy(host_, name_);
}

std::unique_ptr<File> WorkingCopy::release() { return std::move(file_); }

std::optional<std::string> normalise_report(Host& host, std::string_view report_path) {
  WorkingCopy copy(host);
  if (!copy.fill(report_path)) return std::nullopt;
  std::string name = copy.name();
  std::unique_ptr<File> file = copy.release();
  if (!file->close()) {
    int error = host.error_number();
    host.remove(name);
    host.set_error_number(error);
    fatal_error(host, kCopyWriteError);
  }
  return name;
}

}  // namespace calreg
