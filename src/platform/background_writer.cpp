#include "platform/background_writer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace calreg {

// With few buffers the thread is woken when half of them wait.
BackgroundWriter::BackgroundWriter(File& file, std::size_t buffer_size, std::size_t in_flight)
    : file_(file),
      buffer_size_(buffer_size),
      in_flight_(std::max<std::size_t>(in_flight, 2)),
      wake_batch_(std::min(kWakeBatch, in_flight_ / 2)) {
  free_.reserve(in_flight_);
}

std::unique_ptr<BackgroundWriter> BackgroundWriter::start(File& file, std::size_t buffer_size,
                                                          std::size_t in_flight) {
  std::unique_ptr<BackgroundWriter> writer(
      new (std::nothrow) BackgroundWriter(file, buffer_size, in_flight));
  if (!writer) return nullptr;
  BackgroundWriter* self = writer.get();
  writer->thread_ = QuietThread::start([self] {
    if (!self->wait_for_first_job()) return;
    self->empty_old_content();
    self->write_blocks();
  });
  if (!writer->thread_) return nullptr;
  return writer;
}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Set under the lock, so the thread cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  work_ready_.notify_one();
  thread_.reset();
}

// A buffer more, while fewer than the most are made. Without memory for
// it the caller waits for one in flight instead; only when there is none
// does the lack of memory reach the caller.
void BackgroundWriter::make_spare() {
  if (!free_.empty() || buffers_made_ == in_flight_) return;
  try {
    free_.emplace_back(buffer_size_);
  } catch (const std::bad_alloc&) {
    if (buffers_made_ == 0) throw;
    return;
  }
  ++buffers_made_;
}

// Each side wakes the other only when it waits: most hand-overs then cost
// no system call.
void BackgroundWriter::hand_over(std::vector<char>& buffer, std::size_t used) {
  std::unique_lock<std::mutex> lock(mutex_);
  make_spare();
  if (free_.empty() && thread_waiting_) work_ready_.notify_one();
  caller_waiting_ = true;
  block_done_.wait(lock, [this] { return !free_.empty(); });
  caller_waiting_ = false;
  // The queue's own room comes first too: the block is the caller's
  // until it is queued.
  Block block{std::move(buffer), used};
  try {
    queued_.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    buffer = std::move(block.bytes);
    throw;
  }
  buffer = std::move(free_.back());
  free_.pop_back();
  // The first block starts the emptying at once, so that it overlaps with
  // the text still to come. Asked only once a block is queued: a hand-over
  // that fails leaves the old content as it was.
  bool first = !emptying_asked_;
  emptying_asked_ = true;
  bool wake = thread_waiting_ && (first || queued_.size() >= wake_batch_);
  lock.unlock();
  if (wake) work_ready_.notify_one();
}

void BackgroundWriter::watch(WrittenBlock watcher) {
  std::unique_lock<std::mutex> lock(mutex_);
  watcher_ = std::move(watcher);
}

void BackgroundWriter::empty_old_content_now() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (emptying_asked_) return;
  emptying_asked_ = true;
  bool wake = thread_waiting_;
  lock.unlock();
  if (wake) work_ready_.notify_one();
}

BackgroundWriter::Outcome BackgroundWriter::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!queued_.empty() && thread_waiting_) work_ready_.notify_one();
  caller_waiting_ = true;
  block_done_.wait(lock, [this] {
    return (emptied_ || !emptying_asked_) && queued_.empty() && !writing_;
  });
  caller_waiting_ = false;
  return outcome_;
}

// Nothing is emptied before there is something to write, or the caller
// asks: false when the writer stops first.
bool BackgroundWriter::wait_for_first_job() {
  std::unique_lock<std::mutex> lock(mutex_);
  thread_waiting_ = true;
  work_ready_.wait(lock, [this] { return emptying_asked_ || stopping_; });
  thread_waiting_ = false;
  return emptying_asked_;
}

// Outside the lock: the caller hands blocks over meanwhile, and they wait.
void BackgroundWriter::empty_old_content() {
  int error = file_.empty_claimed();
  std::unique_lock<std::mutex> lock(mutex_);
  outcome_.emptying_error = error;
  emptied_ = true;
  if (caller_waiting_) block_done_.notify_one();
}

void BackgroundWriter::write_blocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    thread_waiting_ = true;
    work_ready_.wait(lock, [this] { return !queued_.empty() || stopping_; });
    thread_waiting_ = false;
    if (queued_.empty()) return;  // stopping, and everything written
    Block block = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    bool skip = outcome_.emptying_error != 0 || outcome_.write_error != 0;
    lock.unlock();
    int error = skip ? 0 : file_.write_detached(block.bytes.data(), block.used);
    if (!skip && error == 0 && watcher_) watcher_(block.bytes.data(), block.used);
    lock.lock();
    if (error != 0) outcome_.write_error = error;
    free_.push_back(std::move(block.bytes));
    writing_ = false;
    if (caller_waiting_) block_done_.notify_one();
  }
}

}  // namespace calreg
