/*
 * Renders finished reports to text on a few threads and writes that text in the order the reports
 * came. submit() queues a draft as a job, work() takes the oldest waiting job and renders it with
 * the mutex released, and write_ready() writes only from the front of the queue, so a job done
 * early waits for those before it. The mutex guards the queue, the job states and the counters.
 * Call finish() before destroying the object, since the destructor leaves waiting jobs unwritten.
 */
#include "layouts/review_page_workers.h"

#include <new>

namespace calreg::review_page {

SectionWorkers::SectionWorkers(const PageSettings& settings, File& rows, File& sections,
                               unsigned threads)
    : settings_(settings), rows_(rows), sections_(sections) {
  for (unsigned i = 0; i < threads; ++i) {
    std::unique_ptr<QuietThread> thread = QuietThread::start([this] { work(); });
    if (!thread) break;
    threads_.push_back(std::move(thread));
  }
  // Set after the threads have started, which works because work() reads it only once it has taken
  // a job, and none can be submitted before the constructor returns.
  detached_ = !threads_.empty() && rows.regular() && sections.regular();
}

SectionWorkers::~SectionWorkers() {
  {
    // Set under the mutex, so a thread between its check and its wait cannot miss the notice.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  waiting_.notify_all();
  threads_.clear();
}

SectionWorkers::State SectionWorkers::render(Job& job, const PageSettings& settings) {
  try {
    render_report(*job.draft, settings, job.text);
    return State::done;
  } catch (const std::bad_alloc&) {
    return State::failed;
  }
}

int SectionWorkers::write_text(const RenderedReport& text) {
  if (detached_) {
    int error = rows_.write_detached(text.row.data(), text.row.size());
    if (error == 0) error = sections_.write_detached(text.section.data(), text.section.size());
    return error;
  }
  if (!rows_.write(text.row.data(), text.row.size())) return -1;
  if (!sections_.write(text.section.data(), text.section.size())) return -1;
  return 0;
}

void SectionWorkers::write_ready(std::unique_lock<std::mutex>& lock) {
  if (writing_) return;
  writing_ = true;
  while (!jobs_.empty() &&
         (jobs_.front()->state == State::done || jobs_.front()->state == State::failed)) {
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (job->state == State::failed) failed_ = true;
    // After a failure later jobs are still taken off the queue, only unwritten, so that wait_for()
    // comes to an end.
    if (job->state == State::done && error_ == 0 && !failed_) {
      // The write runs without the mutex so that rendering goes on meanwhile; `writing_` keeps a
      // second writer out and the order intact.
      lock.unlock();
      int error = 0;
      try {
        error = write_text(job->text);
      } catch (...) {
        lock.lock();
        writing_ = false;
        done_.notify_all();
        throw;
      }
      lock.lock();
      if (error != 0) error_ = error;
    }
    spare_jobs_.push_back(std::move(job));
    if (waiting_for_done_) done_.notify_all();
  }
  writing_ = false;
  if (waiting_for_done_) done_.notify_all();
}

void SectionWorkers::wait_for(std::unique_lock<std::mutex>& lock, std::size_t keep) {
  for (;;) {
    if (!detached_) write_ready(lock);
    // The job being written is still in hand.
    if (jobs_.size() + (writing_ ? 1 : 0) <= keep) return;
    // Fewer than kWakeFor jobs may lie unclaimed while the threads sleep; without this call the
    // caller could wait for ever.
    if (unclaimed_ > 0 && idle_ > 0) waiting_.notify_all();
    waiting_for_done_ = true;
    done_.wait(lock);
    waiting_for_done_ = false;
  }
}

std::unique_ptr<ReportDraft> SectionWorkers::submit(std::unique_ptr<ReportDraft> draft) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::unique_ptr<Job> job;
  if (!spare_jobs_.empty()) {
    job = std::move(spare_jobs_.back());
    spare_jobs_.pop_back();
  } else {
    job = std::make_unique<Job>();
    job->draft = std::make_unique<ReportDraft>();
  }
  // The draft given back may still hold an earlier report, as nothing here resets it.
  std::unique_ptr<ReportDraft> next = std::move(job->draft);
  job->draft = std::move(draft);
  job->state = State::waiting;
  if (threads_.empty()) {
    lock.unlock();
    const State state = render(*job, settings_);
    lock.lock();
    job->state = state;
  }
  const bool threaded = !threads_.empty();
  jobs_.push_back(std::move(job));
  // A thread is woken for a few reports, not for each: a wake-up costs the
  // run's thread some 10 to 15 microseconds, a tenth of a short report.
  if (threaded && ++unclaimed_ >= kWakeFor && idle_ > 0) waiting_.notify_one();
  wait_for(lock, kInHand);
  return next;
}

int SectionWorkers::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  wait_for(lock, 0);
  if (failed_) throw std::bad_alloc();
  if (detached_ && error_ != 0) {
    rows_.note_detached_error(error_);
    return error_;
  }
  return error_;
}

void SectionWorkers::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // At the end, what is still waiting is no longer wanted.
    if (stopping_) return;
    Job* job = nullptr;
    // The oldest waiting job goes first, because an unfinished job at the front holds up all
    // writing behind it.
    for (const std::unique_ptr<Job>& candidate : jobs_) {
      if (candidate->state == State::waiting) {
        job = candidate.get();
        break;
      }
    }
    if (!job) {
      ++idle_;
      waiting_.wait(lock);
      --idle_;
      continue;
    }
    job->state = State::working;
    --unclaimed_;
    lock.unlock();
    const State state = render(*job, settings_);
    lock.lock();
    job->state = state;
    if (detached_) write_ready(lock);
    if (waiting_for_done_) done_.notify_all();
  }
}

}  // namespace calreg::review_page
