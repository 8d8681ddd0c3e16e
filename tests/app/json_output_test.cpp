// The JSON document's name beside the results file, and the console's
// output lines on the error stream when the document takes the standard
// output.
#include "app/json_output.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace calreg {
namespace {

TEST(JsonOutputTest, NamedAfterTheResultsFileInItsDirectory) {
  testing::FakeHost host;
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\WORK\\ALL.REP", "C:\\WORK\\ALL.JSON"},
      {"C:\\WORK\\OUT\\B7.CSV", "C:\\WORK\\OUT\\B7.JSON"},
      {"out/batch7.rep", "out/batch7.JSON"},
      // A printer: the current directory; LPT1.JSON would be the printer.
      {"LPT1", "C:\\WORK\\CALREG.JSON"},
      {"PRN", "C:\\WORK\\CALREG.JSON"},
  };
  for (const auto& [results, document] : cases)
    EXPECT_EQ(json_document_name(host, results), document) << results;
}

TEST(JsonOutputTest, OnlyTheStandardOutputTakesTheConsolesLines) {
  RunSettings settings;
  settings.json = true;
  for (const char* path : {"", "a.json"}) {
    PosixHost host;
    settings.json_path = path;
    route_console_for_json(host, settings);
    EXPECT_TRUE(host.console_written(ConsoleStream::output)) << path;
  }
}

}  // namespace
}  // namespace calreg
