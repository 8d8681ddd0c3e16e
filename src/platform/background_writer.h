// A thread that writes a file's blocks, in the order they were handed
// over, while the caller fills the next ones. Its first job, once the
// first block comes or the caller asks for it, is to empty the file's old
// content (File::empty_claimed), which can take a while: the caller
// meanwhile goes on, and no block is written before it is done. A writer
// that ends before either leaves the old content as it was.
// A fixed number of buffers at most bounds the memory. The thread never
// throws, never checks for a break, takes no signal and touches neither
// the console nor the host: its only outcome is the first error number,
// which the caller collects. After an error it writes nothing more, so
// that the file never holds a gap, and after a failed emptying nothing at
// all, so that the old content stays whole.
#pragma once


#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host.h"
#include "platform/quiet_thread.h"

namespace calreg {

class BackgroundWriter {
 public:
  // Blocks in flight at most, besides the one the caller fills. Buffers
  // are made only as they are needed: a run of small reports, told after
  // each one, needs one or two.
  static constexpr std::size_t kBuffersInFlight = 24;
  // The thread is woken when this many blocks wait, or when the caller
  // needs them written: one wake-up a batch, not one a block.
  static constexpr std::size_t kWakeBatch = 8;

  // The writer for `file`, with buffers of `buffer_size` bytes, at most
  // `in_flight` of them (at least 2); nothing when no thread can be had
  // (the caller then writes by itself).
  static std::unique_ptr<BackgroundWriter> start(File& file, std::size_t buffer_size,
                                                 std::size_t in_flight = kBuffersInFlight);

  // Waits for every block handed over to be written, then ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues the first `used` bytes of `buffer` and puts an empty buffer of
  // the same size in its place, to fill next, waiting while every buffer
  // is in flight. The spare is had before the block is taken: when no
  // memory can be had for one and none is in flight to come back, this
  // throws std::bad_alloc with `buffer` as it was and nothing queued.
  void hand_over(std::vector<char>& buffer, std::size_t used);

  // Told, on the thread, of every block once it is written, in the
  // file's order: set before the first hand-over.
  using WrittenBlock = std::function<void(const char* bytes, std::size_t size)>;
  void watch(WrittenBlock watcher);

  // Has the old content emptied now, though no block may follow (the run
  // found its reports, and they wrote nothing).
  void empty_old_content_now();

  // What the thread has done so far: at most one of the two is not 0.
  struct Outcome {
    int emptying_error = 0;  // the old content could not be emptied
    int write_error = 0;     // the first block that could not be written
  };

  // Waits until every block handed over is written, and the old content
  // emptied if that was asked for.
  Outcome settle();

 private:
  struct Block {
    std::vector<char> bytes;
    std::size_t used;
  };

  BackgroundWriter(File& file, std::size_t buffer_size, std::size_t in_flight);
  void make_spare();
  bool wait_for_first_job();
  void empty_old_content();
  void write_blocks();

  File& file_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // the thread waits for blocks
  std::condition_variable block_done_;  // the caller waits for buffers
  std::deque<Block> queued_;
  std::vector<std::vector<char>> free_;
  std::size_t buffer_size_;
  std::size_t in_flight_;
  std::size_t wake_batch_;
  std::size_t buffers_made_ = 0;
  bool writing_ = false;   // a block is being written outside the lock
  bool thread_waiting_ = false;
  bool caller_waiting_ = false;
  bool stopping_ = false;
  bool emptying_asked_ = false;  // by a block or by the caller
  bool emptied_ = false;  // the emptying is done, or failed
  Outcome outcome_;
  WrittenBlock watcher_;
  std::unique_ptr<QuietThread> thread_;  // last: it is joined first
};

}  // namespace calreg
