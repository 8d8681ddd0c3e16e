// The producer of the run's own records (RunBegins, ReportSource,
// RunEnds) for every output that covers the whole run: who runs it where
// and when, each report's file as it was read, and the end of the run in
// whatever way it ends, told before the exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/byte_digest.h"
#include "reading/normaliser.h"
#include "reading/run_records.h"

namespace calreg {

using RunReceiverList = std::vector<RunReceiver*>;

class RunRecorder {
 public:
  // Nothing is told to anyone when `receivers` is empty, and nothing of
  // the host is asked then.
  RunRecorder(Host& host, const RunReceiverList& receivers) : host_(host), receivers_(receivers) {}

  // Once the results file is open: the arguments (the program's name
  // first), the settings, the start time, user, host name and working
  // directory, and the results file's name.
  void begin(const std::vector<std::string>& arguments, const RunSettings& settings,
             const std::string& results_name);
  // After a report's analysis: the file `report_name` (DOS form) as
  // `copy` read it: host path, size, modification time, SHA-256.
  void report_read(const std::string& report_name, const WorkingCopy& copy);
  // The run ends with `status` and the fatal message `error` (empty for
  // none). `results` is the results file as this run wrote it, read back
  // for its size and SHA-256 when it still is that file; none for a
  // printer or a file removed. Told once; later calls do nothing.
  void end(int status, std::string_view error, bool interrupted,
           const FileIdentity* results);

  // The results file's SHA-256 taken as `output`'s writer thread writes
  // it; the file is read back at the end only when that did not see all
  // of it (no thread, a report's text cut off, a failed write).
  void watch_results(TextWriter& output);

  bool ended() const { return ended_; }

 private:
  void tell(const auto& call) {
    for (RunReceiver* receiver : receivers_) call(*receiver);
  }

  Host& host_;
  const RunReceiverList& receivers_;
  std::string results_name_;
  TextWriter* watched_output_ = nullptr;
  ByteDigest results_digest_;  // on the writer thread until it is closed
  bool begun_ = false;
  bool ended_ = false;
};

// The break's message, as the record of the run gives it.
inline constexpr std::string_view kBreakMessage = "User-requested abort.";

}  // namespace calreg
