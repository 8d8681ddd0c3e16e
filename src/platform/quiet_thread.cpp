#include "platform/quiet_thread.h"

#include <signal.h>

#include <new>

namespace calreg {

namespace {

// The work copies blocks between files: a small stack is plenty, and a
// run under a tight address-space limit keeps its room.
constexpr std::size_t kThreadStackBytes = 256 * 1024;

}  // namespace

std::unique_ptr<QuietThread> QuietThread::start(std::function<void()> work) {
  std::unique_ptr<QuietThread> thread(new (std::nothrow) QuietThread(std::move(work)));
  if (!thread) return nullptr;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  int result = pthread_create(&thread->thread_, &attributes, thread_main, thread.get());
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (result != 0) return nullptr;
  thread->started_ = true;
  return thread;
}

QuietThread::~QuietThread() {
  if (started_) pthread_join(thread_, nullptr);
}

void* QuietThread::thread_main(void* self) {
  static_cast<QuietThread*>(self)->work_();
  return nullptr;
}

}  // namespace calreg
