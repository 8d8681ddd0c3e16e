// A thread for work beside the main one that must never see a signal:
// every signal stays with the main thread, whose handlers and waits expect
// it. The work is a plain function; it must not throw.
#pragma once

#include <pthread.h>

#include <functional>
#include <memory>

namespace calreg {

class QuietThread {
 public:
  // Runs `work` on a new thread; nothing when no thread can be had (the
  // caller then does the work itself).
  static std::unique_ptr<QuietThread> start(std::function<void()> work);

  // Waits for the work to end.
  ~QuietThread();
  QuietThread(const QuietThread&) = delete;
  QuietThread& operator=(const QuietThread&) = delete;

 private:
  explicit QuietThread(std::function<void()> work) : work_(std::move(work)) {}
  static void* thread_main(void* self);

  std::function<void()> work_;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace calreg
