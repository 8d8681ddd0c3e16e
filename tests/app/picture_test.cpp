// Where each report's picture goes: beside the results file, in the
// current directory for a printer, named after the report and cut to
// eight-plus-three as a results name made from it is.
#include "app/picture.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace calreg {
namespace {

TEST(PictureName, BesideTheResultsFileNamedAfterTheReportCutAsResultsNamesAre) {
  testing::FakeHost host;
  struct Case {
    const char* output;
    const char* report;
    const char* picture;
  };
  const Case cases[] = {
      {"C:\\WORK\\OUT\\ALL.REP", "PB1003.TXT", "C:\\WORK\\OUT\\PB1003.SVG"},
      {"D:\\DATA\\ALL.CSV", "ZN1105.TXT", "D:\\DATA\\ZN1105.SVG"},
      {"C:\\WORK\\ALL.REP", "PB1003", "C:\\WORK\\PB1003.SVG"},
      {"C:\\WORK\\ALL.REP", "A.B.TXT", "C:\\WORK\\A.B.SVG"},
      {"C:\\WORK\\ALL.REP", "LONG_HOST_NAME.DATA", "C:\\WORK\\LONG_HOS.SVG"},
      {"C:\\WORK\\ALL.REP", "BATCH2026A.TXT", "C:\\WORK\\BATCH202.SVG"},
      {"C:\\WORK\\ALL.REP", "CU.OLD.TXT", "C:\\WORK\\CU.OLD.SVG"},
      // A UTF-8 character that would not fit is left out whole.
      {"C:\\WORK\\ALL.REP", "PROBE\xc3\xa4\xc3\xb6.TXT", "C:\\WORK\\PROBE\xc3\xa4.SVG"},
      {"LPT1", "PB1003.TXT", "C:\\WORK\\PB1003.SVG"},
      {"PRN", "CU0924.TXT", "C:\\WORK\\CU0924.SVG"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_name(host, c.output, c.report), c.picture);
}

}  // namespace
}  // namespace calreg
