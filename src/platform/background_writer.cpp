#include "platform/background_writer.h"

#include <signal.h>

#include <new>
#include <utility>

namespace calreg {

namespace {

// The thread only copies blocks into the kernel: a small stack is plenty,
// and a run under a tight address-space limit keeps its room.
constexpr std::size_t kThreadStackBytes = 256 * 1024;

}  // namespace

BackgroundWriter::BackgroundWriter(File& file, std::size_t buffer_size)
    : file_(file), buffer_size_(buffer_size) {
  free_.reserve(kBuffersInFlight);
}

std::unique_ptr<BackgroundWriter> BackgroundWriter::start(File& file,
                                                          std::size_t buffer_size) {
  std::unique_ptr<BackgroundWriter> writer(new (std::nothrow)
                                               BackgroundWriter(file, buffer_size));
  if (!writer) return nullptr;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  // Every signal stays with the main thread, whose handlers and waits
  // expect it: the thread is made with all of them blocked.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  int result = pthread_create(&writer->thread_, &attributes, thread_main, writer.get());
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (result != 0) return nullptr;
  writer->started_ = true;
  return writer;
}

BackgroundWriter::~BackgroundWriter() {
  if (!started_) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_one();
  pthread_join(thread_, nullptr);
}

// Each side wakes the other only when it waits: most hand-overs then cost
// no system call.
std::vector<char> BackgroundWriter::hand_over(std::vector<char> full, std::size_t used) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (free_.empty() && buffers_made_ < kBuffersInFlight) {
    free_.emplace_back(buffer_size_);
    ++buffers_made_;
  }
  if (free_.empty() && thread_waiting_) work_ready_.notify_one();
  caller_waiting_ = true;
  block_done_.wait(lock, [this] { return !free_.empty(); });
  caller_waiting_ = false;
  std::vector<char> empty = std::move(free_.back());
  free_.pop_back();
  queued_.push_back(Block{std::move(full), used});
  bool wake = thread_waiting_ && queued_.size() >= kWakeBatch;
  lock.unlock();
  if (wake) work_ready_.notify_one();
  return empty;
}

BackgroundWriter::Outcome BackgroundWriter::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!queued_.empty() && thread_waiting_) work_ready_.notify_one();
  caller_waiting_ = true;
  block_done_.wait(lock, [this] { return emptied_ && queued_.empty() && !writing_; });
  caller_waiting_ = false;
  return outcome_;
}

void* BackgroundWriter::thread_main(void* writer) {
  auto* self = static_cast<BackgroundWriter*>(writer);
  self->empty_old_content();
  self->write_blocks();
  return nullptr;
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
    lock.lock();
    if (error != 0) outcome_.write_error = error;
    free_.push_back(std::move(block.bytes));
    writing_ = false;
    if (caller_waiting_) block_done_.notify_one();
  }
}

}  // namespace calreg
