// A thread that writes a file's blocks, in the order they were handed
// over, while the caller fills the next ones. A fixed number of buffers
// at most bounds the memory. The thread never throws, never checks for a break,
// takes no signal and touches neither the console nor the host: its only
// outcome is the first error number, which the caller collects. After an
// error it writes nothing more, so that the file never holds a gap.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host.h"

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

  // The writer for `file`, with buffers of `buffer_size` bytes; nothing
  // when no thread can be had (the caller then writes by itself).
  static std::unique_ptr<BackgroundWriter> start(File& file, std::size_t buffer_size);

  // Waits for every block handed over to be written, then ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues the first `used` bytes of `full` and returns an empty buffer of
  // the same size to fill next, waiting while every buffer is in flight.
  std::vector<char> hand_over(std::vector<char> full, std::size_t used);

  // Waits until every block handed over is written: 0, or the first error.
  int settle();

 private:
  struct Block {
    std::vector<char> bytes;
    std::size_t used;
  };

  BackgroundWriter(File& file, std::size_t buffer_size);
  static void* thread_main(void* writer);
  void write_blocks();

  File& file_;
  pthread_t thread_{};
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // the thread waits for blocks
  std::condition_variable block_done_;  // the caller waits for buffers
  std::deque<Block> queued_;
  std::vector<std::vector<char>> free_;
  std::size_t buffer_size_;
  std::size_t buffers_made_ = 0;
  bool writing_ = false;   // a block is being written outside the lock
  bool thread_waiting_ = false;
  bool caller_waiting_ = false;
  bool stopping_ = false;
  int error_ = 0;
};

}  // namespace calreg
