// Where the review page goes: beside the results file with .HTML, in the
// current directory for a printer, or where --html=FILE says, as given.
#include "app/review_page_file.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace calreg {
namespace {

TEST(ReviewPageName, BesideTheResultsFileOrWhereTheOptionSays) {
  testing::FakeHost host;
  struct Case {
    const char* output;
    const char* path;
    const char* page;
  };
  const Case cases[] = {
      {"C:\\WORK\\OUT\\ALL.REP", "", "C:\\WORK\\OUT\\ALL.HTML"},
      {"D:\\DATA\\ALL.CSV", "", "D:\\DATA\\ALL.HTML"},
      {"C:\\WORK\\A.B.REP", "", "C:\\WORK\\A.B.HTML"},
      {"C:\\WORK\\RESULTS", "", "C:\\WORK\\RESULTS.HTML"},
      {"LPT1", "", "C:\\WORK\\CALREG.HTML"},
      {"PRN", "", "C:\\WORK\\CALREG.HTML"},
      {"C:\\WORK\\ALL.REP", "/tmp/Review Page.html", "/tmp/Review Page.html"},
      {"LPT1", "review.html", "review.html"},
  };
  for (const Case& c : cases) {
    RunSettings settings;
    settings.html = true;
    settings.html_path = c.path;
    EXPECT_EQ(review_page_name(host, settings, c.output), c.page) << c.output << " " << c.path;
  }
}

}  // namespace
}  // namespace calreg
