// The threads that write the review page's sections: drawing a report's
// picture and its tables takes longer than reading it, so finished
// reports are handed to a few threads beside the run, and their text goes
// to the spools in the run's order: by the threads themselves where the
// spools are regular files, else by the caller. At most a few reports are
// in hand at a time, so the memory stays bounded; without threads the
// caller's thread does all the work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "layouts/review_page_parts.h"
#include "platform/host.h"
#include "platform/quiet_thread.h"

namespace calreg::review_page {

class SectionWorkers {
 public:
  SectionWorkers(const PageSettings& settings, File& rows, File& sections, unsigned threads);
  ~SectionWorkers();
  SectionWorkers(const SectionWorkers&) = delete;
  SectionWorkers& operator=(const SectionWorkers&) = delete;

  // Hands a finished report over and gives back a draft to fill next;
  // waits while too many are in hand.
  std::unique_ptr<ReportDraft> submit(std::unique_ptr<ReportDraft> draft);

  // Waits until every report handed over is in the spools. Returns 0, or
  // the error number of the first write that failed (the host's error
  // number then); throws std::bad_alloc when a report could not be
  // written for want of memory.
  int finish();

  // Reports in hand at most.
  static constexpr std::size_t kInHand = 8;
  // Reports handed over before an idle thread is woken for them (all are
  // taken at the latest when the caller waits).
  static constexpr std::size_t kWakeFor = 4;

 private:
  enum class State { waiting, working, done, failed };
  struct Job {
    std::unique_ptr<ReportDraft> draft;
    RenderedReport text;
    State state = State::waiting;
  };

  void work();
  // Writes the jobs done at the front, in order, unless another thread is
  // at it; `lock` is held on entry and on return.
  void write_ready(std::unique_lock<std::mutex>& lock);
  int write_text(const RenderedReport& text);
  // Waits until no more than `keep` jobs are in hand.
  void wait_for(std::unique_lock<std::mutex>& lock, std::size_t keep);
  // Writes the job's text; done, or failed for want of memory.
  static State render(Job& job, const PageSettings& settings);

  const PageSettings& settings_;
  File& rows_;
  File& sections_;
  bool detached_ = false;  // the threads write the spools
  std::mutex mutex_;
  std::condition_variable waiting_;  // a job to take, or the end
  std::condition_variable done_;     // a job done or written
  std::deque<std::unique_ptr<Job>> jobs_;
  std::vector<std::unique_ptr<Job>> spare_jobs_;
  bool writing_ = false;
  int idle_ = 0;                   // threads waiting for a job
  std::size_t unclaimed_ = 0;      // jobs handed over that no thread took yet
  bool waiting_for_done_ = false;  // the caller waits on done_
  bool stopping_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::vector<std::unique_ptr<QuietThread>> threads_;  // last: joined first
};

}  // namespace calreg::review_page
