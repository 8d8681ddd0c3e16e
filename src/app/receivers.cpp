/*
 * Picks the receivers a run's settings call for, in the order they will be told.
 */
#include "app/receivers.h"

#include "layouts/comma_separated.h"
#include "layouts/console_warnings.h"
#include "layouts/long_table.h"
#include "layouts/tabular.h"

namespace calreg {

RunReceivers::RunReceivers(Host& host, const RunSettings& settings, const CountryInfo& country,
                           TextWriter& results, const std::vector<RunReceiver*>& whole_run) {
  add<ConsoleWarnings>(host);
  // The long table wins when csv_output is also set, so exactly one results layout is added.
  if (settings.long_table)
    long_table_ = add<LongTable>(results, settings, host);
  else if (settings.csv_output)
    add<CommaSeparatedLayout>(settings, results);
  else
    add<TabularLayout>(host, settings, country, results);
  if (settings.plot) picture_ = add<PictureLayout>(settings);
  // Only the pointers are kept: the caller still owns these receivers.
  for (RunReceiver* receiver : whole_run) list_.push_back(receiver);
}

}  // namespace calreg
