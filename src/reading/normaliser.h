// The cleaned working copy of a report: control characters dropped, each
// character outside ASCII one placeholder byte, a CR put before every LF
// that lacks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "reading/byte_digest.h"
#include "reading/report_cleaner.h"

namespace calreg {

// The first free temporary name in TMP, TEMP or the current directory, or
// nothing.
std::optional<std::string> find_temporary_name(Host& host);

// Removes a temporary copy, also while a user's break is pending: the
// break is still acted on, by UserBreak, once the copy is gone.
void remove_copy(Host& host, const std::string& name);

// The temporary name of that number in `directory` (a DOS directory, or
// empty for the current one).
std::string temporary_copy_name(const std::string& directory, unsigned number);

// Whether a name (its last component) has the form of a temporary copy,
// CALRE, a number and ".$$$": this run's or another's, never a report.
bool is_temporary_copy_name(std::string_view name);

// The cleaned copy a run reads its reports from. The first report's is
// made under the first free temporary name, created exclusively; every
// report after it is cleaned into the same file, emptied, so that no name
// is looked up, created or removed for each report. Whoever holds one
// removes it on every way out of the run.
class CopyFollower;

class WorkingCopy {
 public:
  // A long report's copy may be made by a thread while the analysis already
  // reads it; whatever the analysis shows meanwhile is then speculative.
  // begin: the copy is being made beside the analysis; confirm: it turned
  // out complete; take_back: the report ended before that (the copy
  // failed, a break, a fatal error), and what it showed goes.
  struct Speculation {
    std::function<void()> begin;
    std::function<void()> confirm;
    std::function<void()> take_back;
  };

  explicit WorkingCopy(Host& host);
  // Closes a copy still held; removing it is up to the holder.
  ~WorkingCopy();
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  // Cleans the report into the copy, to be read through file(): the copy
  // read back through the descriptor that wrote it, or, with
  // `speculation`, for a long report on regular files, the copy as a
  // thread still makes it. False when no temporary name can be had. Ends the
  // run through the fatal routines when the report or the copy cannot be
  // opened, written or rewound; the copy is then gone. A copier's failure
  // ends the run in the same way, from the reads of file().
  bool fill(std::string_view report_path, const Speculation* speculation = nullptr);

  bool held() const { return file_ != nullptr; }
  File& file();
  // The copy's name, for messages (kept after the copy is gone).
  const std::string& name() const { return name_; }
  // Whether the copy holds a placeholder in what file() has given so far:
  // while it is false, no line read holds one.
  const bool& placeholders_read() const { return placed_so_far_; }
  // Whether a copy made beside the analysis is not yet known complete.
  bool unconfirmed() const;
  // A report that ends while its copy is unconfirmed, in whatever way,
  // takes back what it showed: the speculation is let go before its holder
  // goes. The copy stays. Throws nothing.
  void take_back_unconfirmed() noexcept;
  // Waits until a copy made beside the analysis is complete; its failure
  // ends the run as above.
  void finish_reading();

  // Closes and removes the copy, keeping the error number: a copy that
  // failed. A break pending is acted on by the host's removal, as ever.
  void discard();
  // Closes and removes the copy, also while a user's break is pending:
  // the break is then acted on, by UserBreak, once the copy is gone.
  void remove();
  // Hands the open copy over; this one then holds none.
  std::unique_ptr<File> release();

  // The report last filled in, as it was read: its size and modification
  // time when opened (none when the host cannot tell), and the SHA-256 of
  // every byte read, in lower-case hex. Known once the copy is complete
  // (after finish_reading); empty before, and without take_digests.
  const std::optional<FileFacts>& report_facts() const { return report_facts_; }
  const std::string& report_sha256() const { return report_sha256_; }
  // Whether the SHA-256 is taken at all: only a record of the run needs
  // it, and the library is not even set up for a run without one.
  void take_digests(bool wanted) {
    if (!wanted)
      digest_.reset();
    else if (!digest_)
      digest_ = std::make_unique<ByteDigest>();
  }

 private:
  class FollowingFile;
  // Blocks copied here before a thread takes over the rest: a report of
  // this size or less is copied at once.
  static constexpr int kBlocksBeforeFollowing = 16;

  void copy_cleaned(const Speculation* speculation);
  bool follow(std::uint64_t written, const Speculation& speculation);
  void note_if_complete();
  void note_digest();
  [[noreturn]] void copier_failed();
  void end_report();
  [[noreturn]] void abandon(bool report_error, std::string_view report_path);

  Host& host_;
  std::unique_ptr<File> file_;
  std::string name_;
  std::unique_ptr<unsigned char[]> in_;
  std::unique_ptr<unsigned char[]> out_;
  ReportCleaner cleaner_;
  std::unique_ptr<ByteDigest> digest_;  // null: no digests taken
  std::optional<FileFacts> report_facts_;
  std::string report_sha256_;
  std::unique_ptr<File> report_;
  std::string report_path_;
  const Speculation* speculation_ = nullptr;  // set while unconfirmed
  bool placed_so_far_ = false;
  std::unique_ptr<CopyFollower> follower_;
  std::unique_ptr<File> reader_;
};

// Copies the report into a new temporary file, closed, and returns its
// name; nothing when no temporary name can be had. Ends the run through the
// fatal routines when the report or the copy cannot be opened (or written).
std::optional<std::string> normalise_report(Host& host, std::string_view report_path);

}  // namespace calreg
