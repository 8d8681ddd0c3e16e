// The rest of a long report copied by a thread while the analysis already
// reads the copy's first part: the reader follows the copier, never past
// what it has written. The copier only reads, cleans and writes; whatever
// goes wrong on its side is told by the reader, on the main thread, as if
// the copy had been made first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/host.h"
#include "platform/quiet_thread.h"
#include "reading/byte_digest.h"
#include "reading/normaliser.h"

namespace calreg {

class CopyFollower {
 public:
  // How the copier ended.
  struct Outcome {
    bool failed = false;
    bool report_error = false;  // reading the report, else writing the copy
    int error = 0;
  };

  // Copies what is left of `report` into `copy`, which holds `written`
  // bytes so far, on a thread of its own; nothing when no thread can be
  // had. The buffers, the cleaner and the digest of the bytes read (null:
  // none taken) stay the caller's, untouched by it until the follower has
  // ended.
  static std::unique_ptr<CopyFollower> start(File& report, File& copy, std::uint64_t written,
                                             ReportCleaner& cleaner, ByteDigest* digest,
                                             unsigned char* in, std::size_t block_size,
                                             unsigned char* out);
  // (The cleaner tells whether the copy so far holds a placeholder.)

  // Stops the copier and waits for it.
  ~CopyFollower();
  CopyFollower(const CopyFollower&) = delete;
  CopyFollower& operator=(const CopyFollower&) = delete;

  // Up to `size` bytes of the copy at `offset`, waiting while the copier
  // has not got that far: 0 at the end of a complete copy, -1 on a read
  // error (the host's error number set), and -1 with `outcome` failed when
  // the copier failed. A break pending ends the wait (UserBreak). Sets
  // `placed` to whether the copy holds a placeholder anywhere before the
  // end of the bytes read.
  long read_at(void* buffer, std::size_t size, std::uint64_t offset, Host& host, bool& placed);

  // Whether the copier has ended well: the copy is then complete.
  bool complete();
  // Waits for the copier to end: whether it ended well. A break pending
  // ends the wait (UserBreak).
  bool wait_for_end(Host& host);
  const Outcome& outcome() const { return outcome_; }

 private:
  CopyFollower(File& report, File& copy, std::uint64_t written, ReportCleaner& cleaner,
               ByteDigest* digest, unsigned char* in, std::size_t block_size,
               unsigned char* out);
  void copy_rest();
  bool keep_going();
  void publish(std::uint64_t written, bool placed);
  void end(Outcome outcome);
  void wait_for_news(std::unique_lock<std::mutex>& lock, Host& host);

  File& report_;
  File& copy_;
  ReportCleaner& cleaner_;
  ByteDigest* digest_;
  unsigned char* in_;
  std::size_t block_size_;
  unsigned char* out_;

  std::mutex mutex_;
  std::condition_variable advanced_;
  std::uint64_t written_;  // bytes of the copy the reader may read
  bool placed_;            // whether those hold a placeholder
  bool ended_ = false;
  bool stopping_ = false;
  bool reader_waiting_ = false;
  Outcome outcome_;
  std::unique_ptr<QuietThread> thread_;  // last: it goes first
};

}  // namespace calreg
