/*
 * Forwards run records to a JsonDocument, moving a long report's later samples onto a worker
 * thread through recycled batches. sample() fills a batch, hand_over() queues it, and work() tells
 * it and puts it back on the free list. The other records call settle() first, which drains the
 * queue, so the document is used by one thread at a time. The queue, the free list and the
 * telling, waiting and failure flags are shared under mutex_, while beside_, here_, told_here_ and
 * filling_ belong to the calling thread.
 */
#include "layouts/json_document_thread.h"

#include <string_view>
#include <utility>

namespace calreg {

JsonDocumentThread::Batch::Batch() {
  samples.reserve(kBatchSamples);
  names.reserve(kBatchSamples * 16);
}

JsonDocumentThread::JsonDocumentThread(JsonDocument& document) : document_(document) {
  queued_.reserve(kBatches);
  free_.reserve(kBatches);
}

JsonDocumentThread::~JsonDocumentThread() {
  if (!thread_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_one();
  thread_.reset();
}

// The thread is started, and the batches made, for the first report long
// enough to need them: a run of short reports has neither.
bool JsonDocumentThread::begin_beside() {
  if (no_thread_ || !document_.writes_beside()) return false;
  // The free list is filled before the thread exists, so no lock is needed for it. A failed start
  // is kept in no_thread_, so later reports do not try again.
  if (!thread_) {
    while (free_.size() < kBatches) free_.push_back(std::make_unique<Batch>());
    thread_ = QuietThread::start([this] { work(); });
    if (!thread_) {
      no_thread_ = true;
      return false;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  take_free_batch(lock);
  beside_ = true;
  return true;
}

// Called with the lock held; the wait releases it so that work() can return a batch.
// caller_waiting_ changes under the lock, so work() notifies only when someone waits.
void JsonDocumentThread::take_free_batch(std::unique_lock<std::mutex>& lock) {
  caller_waiting_ = true;
  batch_done_.wait(lock, [this] { return !free_.empty(); });
  caller_waiting_ = false;
  filling_ = std::move(free_.back());
  free_.pop_back();
}

void JsonDocumentThread::hand_over() {
  std::unique_lock<std::mutex> lock(mutex_);
  queued_.push_back(std::move(filling_));
  if (thread_waiting_) work_ready_.notify_one();
  // With two batches, a caller that fills the second before the first is told blocks here, which
  // bounds the samples held in memory.
  take_free_batch(lock);
}

void JsonDocumentThread::settle() {
  if (!thread_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (beside_) {
    // The batch is empty when the last sample exactly filled one and hand_over() put a fresh one
    // in its place.
    if (filling_->samples.empty())
      free_.push_back(std::move(filling_));
    else
      queued_.push_back(std::move(filling_));
    beside_ = false;
  }
  if (!queued_.empty() && thread_waiting_) work_ready_.notify_one();
  caller_waiting_ = true;
  // An empty queue is not enough: work() takes a batch off it before telling it, and telling_
  // covers that stretch.
  batch_done_.wait(lock, [this] { return queued_.empty() && !telling_; });
  caller_waiting_ = false;
  if (!failure_) return;
  std::exception_ptr failure = std::exchange(failure_, nullptr);
  failed_ = true;
  lock.unlock();
  std::rethrow_exception(failure);
}

void JsonDocumentThread::tell(Batch& batch) {
  const std::string_view names = batch.names;
  std::size_t begin = 0;
  for (const Queued& queued : batch.samples) {
    // Names lie end to end: "S1" and "S2b" are kept as "S1S2b" with ends 2 and 5, so the second is
    // the 3 characters from 2.
    SampleRecord record{names.substr(begin, queued.name_end - begin),
                        {queued.absorbance, queued.kind},
                        queued.concentration,
                        std::nullopt,
                        queued.flag};
    if (queued.has_uncertainty) record.uncertainty = queued.uncertainty;
    begin = queued.name_end;
    document_.sample(record);
  }
}

// A failure (no memory) ends the telling: the batches that follow are
// only taken back, so that the caller never waits for good, and it is
// thrown there at the next record.
void JsonDocumentThread::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    thread_waiting_ = true;
    work_ready_.wait(lock, [this] { return !queued_.empty() || stopping_; });
    thread_waiting_ = false;
    if (stopping_) return;
    std::unique_ptr<Batch> batch = std::move(queued_.front());
    queued_.erase(queued_.begin());
    telling_ = true;
    const bool skip = failing_;
    lock.unlock();
    std::exception_ptr failure;
    if (!skip) {
      try {
        tell(*batch);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    batch->samples.clear();
    batch->names.clear();
    lock.lock();
    // Stored under the same lock that clears telling_, so settle() cannot end its wait and miss
    // the failure.
    if (failure) {
      failure_ = failure;
      failing_ = true;
    }
    free_.push_back(std::move(batch));
    telling_ = false;
    if (caller_waiting_) batch_done_.notify_one();
  }
}

void JsonDocumentThread::sample(const SampleRecord& record) {
  if (failed_) return;  // the report is taken back at the run's end
  if (!beside_) {
    // Samples 1 to 4096 are told here; the 4097th finds the count at 4096 and asks for the thread.
    // The count stays there until the next report, so samples that follow a settle() in the same
    // report go back to batches at once.
    if (here_ || told_here_ < kToldHere) {
      ++told_here_;
      document_.sample(record);
      return;
    }
    if (!begin_beside()) {
      here_ = true;
      document_.sample(record);
      return;
    }
  }
  Batch& batch = *filling_;
  batch.names.append(record.name);
  batch.samples.push_back({record.uncertainty.value_or(0), record.absorbance.value,
                           record.concentration, static_cast<std::uint32_t>(batch.names.size()),
                           record.absorbance.kind, record.flag, record.uncertainty.has_value()});
  if (batch.samples.size() == kBatchSamples) hand_over();
}

void JsonDocumentThread::run_begins(const RunBegins& record) {
  // If settle() rethrows, the record is not passed on; the same holds for the records below.
  settle();
  document_.run_begins(record);
}

void JsonDocumentThread::report_begins(const ReportBegins& record) {
  settle();
  told_here_ = 0;
  here_ = false;
  document_.report_begins(record);
}

void JsonDocumentThread::calibration_point(const CalibrationPointRecord& record) {
  settle();
  document_.calibration_point(record);
}

void JsonDocumentThread::calibration_line(const LineRecord& record) {
  settle();
  document_.calibration_line(record);
}

void JsonDocumentThread::samples_begin(const SamplesBegin& record) {
  settle();
  document_.samples_begin(record);
}

void JsonDocumentThread::warning(const WarningRecord& record) {
  settle();
  document_.warning(record);
}

void JsonDocumentThread::report_ends(const ReportEnds& record) {
  settle();
  document_.report_ends(record);
}

void JsonDocumentThread::report_not_read(const ReportNotRead& record) {
  settle();
  document_.report_not_read(record);
}

void JsonDocumentThread::report_provisional() {
  settle();
  document_.report_provisional();
}

void JsonDocumentThread::report_confirmed() {
  settle();
  document_.report_confirmed();
}

void JsonDocumentThread::report_taken_back() {
  settle();
  document_.report_taken_back();
}

void JsonDocumentThread::report_source(const ReportSource& record) {
  settle();
  document_.report_source(record);
}

void JsonDocumentThread::run_ends(const RunEnds& record) {
  settle();
  document_.run_ends(record);
}

}  // namespace calreg
