// Name lookup in a large directory, where the host asks for each spelling
// in case of a short name instead of listing the directory: the same
// choice as a listing, the exact spelling first, else the first match in
// byte order.
#include <string>

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace calreg {
namespace {

class LargeDirectoryLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough entries that no listing is made for a short name.
    for (int i = 0; i < 3000; ++i)
      host.write_file(host.c_path("WORK/BIG/FILLER_WITH_A_LONG_NAME_" + std::to_string(i)), "");
  }
  testing::FakeHost host;
};

TEST_F(LargeDirectoryLookup, ChoosesAsAListingWould) {
  host.write_file(host.c_path("WORK/BIG/calre0.$$$"), "lower");
  host.write_file(host.c_path("WORK/BIG/cALRE0.$$$"), "mixed");
  host.write_file(host.c_path("WORK/BIG/Calre1.$$$"), "one");
  // "cALRE0" sorts before "calre0": upper-case letters come first in bytes.
  EXPECT_EQ(host.host_path("C:\\WORK\\BIG\\CALRE0.$$$"), host.c_path("WORK/BIG/cALRE0.$$$"));
  EXPECT_EQ(host.host_path("C:\\WORK\\BIG\\CALRE1.$$$"), host.c_path("WORK/BIG/Calre1.$$$"));
  // The exact spelling wins over every other.
  EXPECT_EQ(host.host_path("C:\\WORK\\BIG\\calre0.$$$"), host.c_path("WORK/BIG/calre0.$$$"));
  EXPECT_EQ(host.query_name("C:\\WORK\\BIG\\CALRE0.$$$"), NameStatus::exists);
  EXPECT_EQ(host.query_name("C:\\WORK\\BIG\\CALRE2.$$$"), NameStatus::file_missing);
  EXPECT_EQ(host.query_name("C:\\WORK\\BIG\\NOWHERE\\CALRE2.$$$"), NameStatus::path_missing);
}

TEST_F(LargeDirectoryLookup, LongNamesAreStillFound) {
  // Too many letters to ask for every spelling: the directory is listed.
  host.write_file(host.c_path("WORK/BIG/filler_with_a_long_name_x"), "x");
  EXPECT_EQ(host.host_path("C:\\WORK\\BIG\\FILLER_WITH_A_LONG_NAME_X"),
            host.c_path("WORK/BIG/filler_with_a_long_name_x"));
}

TEST_F(LargeDirectoryLookup, DirectoriesOnTheWayInAnyCase) {
  host.write_file(host.c_path("WORK/BIG/sub/Report.Txt"), "r");
  EXPECT_EQ(host.host_path("C:\\WORK\\BIG\\SUB\\REPORT.TXT"), host.c_path("WORK/BIG/sub/Report.Txt"));
  EXPECT_EQ(host.host_path("C:\\WORK\\big\\Sub\\report.txt"), host.c_path("WORK/BIG/sub/Report.Txt"));
}

}  // namespace
}  // namespace calreg
