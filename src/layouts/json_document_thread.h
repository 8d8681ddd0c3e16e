// The JSON document's samples told to it on a thread of its own: the text
// of a long report's samples costs more than reading and analysing them,
// so past its first few thousand samples a report's samples are copied,
// names and all, into a few batches that one thread tells the document in
// their order while the run reads on. Every other record waits until the
// thread has told all the samples before it, and is told here: the
// document sees the records in the run's order, whichever thread tells
// them. Only a document whose text goes to a writer thread is told on
// another thread (it then touches neither the host nor the console); a
// short report, or a run without threads, is told here as it comes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "layouts/json_document.h"
#include "platform/quiet_thread.h"
#include "reading/run_records.h"

namespace calreg {

class JsonDocumentThread final : public RunReceiver {
 public:
  explicit JsonDocumentThread(JsonDocument& document);
  // Stops the thread; samples it has not told by then are dropped (the run
  // ended without its end being told).
  ~JsonDocumentThread() override;
  JsonDocumentThread(const JsonDocumentThread&) = delete;
  JsonDocumentThread& operator=(const JsonDocumentThread&) = delete;

  void run_begins(const RunBegins& record) override;
  void report_begins(const ReportBegins& record) override;
  void calibration_point(const CalibrationPointRecord& record) override;
  void calibration_line(const LineRecord& record) override;
  void samples_begin(const SamplesBegin& record) override;
  void sample(const SampleRecord& record) override;
  void warning(const WarningRecord& record) override;
  void report_ends(const ReportEnds& record) override;
  void report_not_read(const ReportNotRead& record) override;
  void report_provisional() override;
  void report_confirmed() override;
  void report_taken_back() override;
  void report_source(const ReportSource& record) override;
  void run_ends(const RunEnds& record) override;

  // A report's samples told here before the rest go to the thread.
  static constexpr std::size_t kToldHere = 4096;
  // Samples in a batch, and the batches, made when a report first goes
  // beside: one filled here, the others waiting for the thread or told.
  static constexpr std::size_t kBatchSamples = 1024;
  static constexpr std::size_t kBatches = 2;

 private:
  // A sample as it waits, its name in its batch's names: 32 bytes.
  struct Queued {
    double uncertainty;
    float absorbance;
    float concentration;
    std::uint32_t name_end;
    ReadingKind kind;
    SampleFlag flag;
    bool has_uncertainty;
  };
  struct Batch {
    Batch();
    std::vector<Queued> samples;
    std::string names;
  };

  // Whether the report's next samples go to the thread: a thread and a
  // batch to fill can be had.
  bool begin_beside();
  // The batch being filled to the thread, and a free one in its place.
  void hand_over();
  void take_free_batch(std::unique_lock<std::mutex>& lock);
  // Waits until the thread has told every sample handed to it; a failure
  // it met (no memory) is thrown here, once.
  void settle();
  void work();
  void tell(Batch& batch);

  JsonDocument& document_;
  std::size_t told_here_ = 0;  // of the report in progress
  bool beside_ = false;        // the report's samples go to the thread
  bool here_ = false;          // the report's samples are all told here
  bool failed_ = false;        // the thread's failure was thrown here
  std::unique_ptr<Batch> filling_;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // the thread waits for a batch
  std::condition_variable batch_done_;  // the caller waits for the thread
  // Both with room for every batch: a hand-over allocates nothing.
  std::vector<std::unique_ptr<Batch>> queued_;
  std::vector<std::unique_ptr<Batch>> free_;
  bool telling_ = false;  // a batch is being told outside the lock
  bool failing_ = false;  // the thread met a failure: it tells no more
  bool thread_waiting_ = false;
  bool caller_waiting_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  bool no_thread_ = false;  // none could be had
  std::unique_ptr<QuietThread> thread_;  // last: joined first
};

}  // namespace calreg
