// A name looked up twice in a row in a large directory (is the temporary
// name free, then create it): the second look-up may reuse the first's
// probes only while the directory is unchanged.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace calreg {
namespace {

TEST(RepeatedLookup, SeesEveryChangeBetween) {
  testing::FakeHost host;
  // Enough entries that no listing is made for a short name.
  for (int i = 0; i < 3000; ++i)
    host.write_file(host.c_path("WORK/BIG/FILLER_WITH_A_LONG_NAME_" + std::to_string(i)), "");
  // The pauses put each change on a later clock tick than the look-up
  // before it, as a file system with coarse times needs to tell them apart.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  const std::string name = "C:\\WORK\\BIG\\CALRE3.$$$";

  EXPECT_EQ(host.query_name(name), NameStatus::file_missing);
  EXPECT_EQ(host.query_name(name), NameStatus::file_missing);
  pause();
  host.write_file(host.c_path("WORK/BIG/calrE3.$$$"), "planted");
  EXPECT_EQ(host.query_name(name), NameStatus::exists);
  EXPECT_EQ(host.host_path(name), host.c_path("WORK/BIG/calrE3.$$$"));
  pause();
  host.write_file(host.c_path("WORK/BIG/CalRE3.$$$"), "earlier in byte order");
  EXPECT_EQ(host.host_path(name), host.c_path("WORK/BIG/CalRE3.$$$"));
  pause();
  std::filesystem::remove(host.c_path("WORK/BIG/CalRE3.$$$"));
  std::filesystem::remove(host.c_path("WORK/BIG/calrE3.$$$"));
  EXPECT_EQ(host.query_name(name), NameStatus::file_missing);
  // Another name in the same directory is probed for itself.
  host.write_file(host.c_path("WORK/BIG/calre4.$$$"), "four");
  EXPECT_EQ(host.query_name("C:\\WORK\\BIG\\CALRE4.$$$"), NameStatus::exists);
}

}  // namespace
}  // namespace calreg
