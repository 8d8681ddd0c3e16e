// The outputs of a run, built from its settings in this one place: each
// is a receiver of the records of every report, in a file of its own
// under layouts. Adding an output is its receiver and one line in
// RunReceivers' constructor.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "console/country.h"
#include "layouts/long_table.h"
#include "layouts/picture.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/records.h"
#include "reading/run_records.h"
#include "reading/run_settings.h"

namespace calreg {

class RunReceivers {
 public:
  // `results`: the run's results file, which the results layouts write.
  // `whole_run`: the outputs that cover the whole run, made before the
  // results file is touched; told each report's records after the others.
  RunReceivers(Host& host, const RunSettings& settings, const CountryInfo& country,
               TextWriter& results, const std::vector<RunReceiver*>& whole_run = {});
  RunReceivers(const RunReceivers&) = delete;
  RunReceivers& operator=(const RunReceivers&) = delete;

  // Who is told each report's records, in order.
  const ReceiverList& list() const { return list_; }
  // With --plot, the picture of the report just told; null without.
  const PictureLayout* picture() const { return picture_; }
  // The end of a run that found reports, before the results file closes:
  // with --long, the table's header row when no report wrote it.
  void finish_results() const {
    if (long_table_) long_table_->finish();
  }

 private:
  template <class Receiver, class... Arguments>
  Receiver* add(Arguments&&... arguments) {
    auto receiver = std::make_unique<Receiver>(std::forward<Arguments>(arguments)...);
    Receiver* added = receiver.get();
    owned_.push_back(std::move(receiver));
    list_.push_back(added);
    return added;
  }

  std::vector<std::unique_ptr<ReportReceiver>> owned_;
  ReceiverList list_;
  PictureLayout* picture_ = nullptr;
  LongTable* long_table_ = nullptr;
};

}  // namespace calreg
