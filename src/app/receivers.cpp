#include "app/receivers.h"

#include "app/review_page_file.h"
#include "layouts/comma_separated.h"
#include "layouts/console_warnings.h"
#include "layouts/long_table.h"
#include "layouts/tabular.h"

namespace calreg {

RunReceivers::RunReceivers(Host& host, const RunSettings& settings, const CountryInfo& country,
                           TextWriter& results, ReviewPageFile* page) {
  add<ConsoleWarnings>(host);
  if (settings.long_table)
    long_table_ = add<LongTable>(results, settings, host);
  else if (settings.csv_output)
    add<CommaSeparatedLayout>(settings, results);
  else
    add<TabularLayout>(host, settings, country, results);
  if (settings.plot) picture_ = add<PictureLayout>(settings);
  if (page) list_.push_back(&page->receiver());
}

}  // namespace calreg
