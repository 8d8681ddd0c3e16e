/*
 * Runs a copier thread and its reader over one file. copy_rest reads a block of the report, cleans
 * it, appends it to the copy and only then publishes the new length, while read_at hands out bytes
 * below that length and sleeps when there are none. The length, the placeholder flag, the stop
 * flag and the outcome are set under mutex_.
 */
#include "reading/copy_follower.h"

#include <chrono>
#include <new>

namespace calreg {

namespace {

// How long the reader waits at most before it looks for a break again.
constexpr std::chrono::milliseconds kBreakCheckInterval{20};

}  // namespace

CopyFollower::CopyFollower(File& report, File& copy, std::uint64_t written,
                           ReportCleaner& cleaner, ByteDigest* digest, unsigned char* in,
                           std::size_t block_size, unsigned char* out)
    : report_(report), copy_(copy), cleaner_(cleaner), digest_(digest), in_(in),
      block_size_(block_size), out_(out), written_(written), placed_(cleaner.placed()) {}

std::unique_ptr<CopyFollower> CopyFollower::start(File& report, File& copy, std::uint64_t written,
                                                  ReportCleaner& cleaner, ByteDigest* digest,
                                                  unsigned char* in, std::size_t block_size,
                                                  unsigned char* out) {
  std::unique_ptr<CopyFollower> follower(new (std::nothrow) CopyFollower(
      report, copy, written, cleaner, digest, in, block_size, out));
  if (!follower) return nullptr;
  CopyFollower* self = follower.get();
  try {
    follower->thread_ = QuietThread::start([self] { self->copy_rest(); });
  } catch (const std::bad_alloc&) {
    // Running out of memory here gives null too, so the caller sees one kind of refusal.
    return nullptr;
  }
  if (!follower->thread_) return nullptr;
  return follower;
}

CopyFollower::~CopyFollower() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Must come after the lock is released: the copier takes mutex_ to see the stop flag, which it
  // checks between blocks.
  thread_.reset();
}

// The thread's work: the report's blocks, cleaned, appended to the copy.
void CopyFollower::copy_rest() {
  std::uint64_t written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written = written_;
  }
  while (keep_going()) {
    int error = 0;
    long got = report_.read_detached(in_, block_size_, error);
    if (got < 0) return end({true, true, error});
    std::size_t n;
    const unsigned char* cleaned = in_;
    if (got == 0) {
      // At the end of the report the cleaner may still hand out bytes, which go through the same
      // write below.
      n = cleaner_.finish(out_);
      cleaned = out_;
    } else {
      std::size_t size = static_cast<std::size_t>(got);
      // The digest covers the report's raw bytes, so it is fed before cleaning.
      if (digest_) digest_->add(in_, size);
      n = size;
      if (!cleaner_.take_if_clean(in_, size)) {
        n = cleaner_.clean(in_, size, out_);
        cleaned = out_;
      }
    }
    if (n > 0) {
      error = copy_.write_detached(cleaned, n);
      if (error != 0) return end({true, false, error});
      written += n;
    }
    if (got == 0) {
      publish(written, cleaner_.placed());
      return end({});
    }
    publish(written, cleaner_.placed());
  }
}

bool CopyFollower::keep_going() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopping_;
}

void CopyFollower::publish(std::uint64_t written, bool placed) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written_ = written;
    placed_ = placed;
    wake = reader_waiting_;
  }
  // A reader not waiting needs no wake: it looks at written_ under the lock before it sleeps.
  if (wake) advanced_.notify_one();
}

void CopyFollower::end(Outcome outcome) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
    ended_ = true;
  }
  advanced_.notify_one();
}

// Waits until the copier has written more or ended, or a while has passed;
// a break pending then ends the wait.
void CopyFollower::wait_for_news(std::unique_lock<std::mutex>& lock, Host& host) {
  reader_waiting_ = true;
  // An early wake does no harm, since both callers test their condition again.
  advanced_.wait_for(lock, kBreakCheckInterval);
  reader_waiting_ = false;
  // Unlocked so the copier can publish during the break check; if that throws, the lock is already
  // released.
  lock.unlock();
  host.check_break();
  lock.lock();
}

long CopyFollower::read_at(void* buffer, std::size_t size, std::uint64_t offset, Host& host,
                           bool& placed) {
  std::uint64_t available;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // With 100 bytes written, offset 60 leaves 40; offset 100 or beyond gives 0 instead of
      // wrapping round.
      available = written_ > offset ? written_ - offset : 0;
      if (available > 0 || ended_) break;
      wait_for_news(lock, host);
    }
    // Bytes written before a failure are still served; the failure shows once the reader has
    // reached their end.
    if (available == 0 && outcome_.failed) return -1;
    placed = placed_;
  }
  if (available == 0) return 0;
  if (available < size) size = static_cast<std::size_t>(available);
  return copy_.read_at(buffer, size, offset);
}

bool CopyFollower::wait_for_end(Host& host) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ended_) wait_for_news(lock, host);
  return !outcome_.failed;
}

bool CopyFollower::complete() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_ && !outcome_.failed;
}

}  // namespace calreg
