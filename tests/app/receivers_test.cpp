// The outputs a run's settings give: the console's warnings always, one
// layout of the results file (or the long table), and the picture with --plot.
#include "app/receivers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layouts/comma_separated.h"
#include "layouts/console_warnings.h"
#include "layouts/long_table.h"
#include "layouts/tabular.h"
#include "support/memory_file.h"
#include "support/stub_host.h"

namespace calreg {
namespace {

std::vector<std::string> kinds_of(const ReceiverList& list) {
  std::vector<std::string> kinds;
  for (ReportReceiver* receiver : list) {
    if (dynamic_cast<ConsoleWarnings*>(receiver)) kinds.push_back("console");
    else if (dynamic_cast<TabularLayout*>(receiver)) kinds.push_back("tabular");
    else if (dynamic_cast<CommaSeparatedLayout*>(receiver)) kinds.push_back("comma-separated");
    else if (dynamic_cast<PictureLayout*>(receiver)) kinds.push_back("picture");
    else if (dynamic_cast<LongTable*>(receiver)) kinds.push_back("long table");
    else kinds.push_back("?");
  }
  return kinds;
}

TEST(RunReceiversTest, TheSettingsNameTheOutputs) {
  struct Case {
    std::uint16_t csv;
    std::uint16_t plot;
    std::vector<std::string> kinds;
    bool long_table = false;
  };
  const Case cases[] = {
      {0, 0, {"console", "tabular"}},
      {1, 0, {"console", "comma-separated"}},
      {0, 1, {"console", "tabular", "picture"}},
      {1, 1, {"console", "comma-separated", "picture"}},
      // --long (which sets /C) in place of the comma-separated layout.
      {1, 0, {"console", "long table"}, true},
      {1, 1, {"console", "long table", "picture"}, true},
  };
  for (const Case& c : cases) {
    testing::StubHost host;
    RunSettings settings;
    settings.csv_output = c.csv;
    settings.plot = c.plot;
    settings.long_table = c.long_table;
    CountryInfo country;
    std::string bytes;
    TextWriter output(std::make_unique<testing::MemoryFile>(bytes));
    const RunReceivers receivers(host, settings, country, output);
    EXPECT_EQ(kinds_of(receivers.list()), c.kinds) << c.csv << c.plot;
    EXPECT_EQ(receivers.picture() != nullptr, c.plot != 0);
    // The end of a run that found reports: only the long table writes.
    receivers.finish_results();
    output.flush();
    EXPECT_EQ(bytes, c.long_table ? std::string(kLongTableHeader) + "\r\n" : "");
  }
}

}  // namespace
}  // namespace calreg
