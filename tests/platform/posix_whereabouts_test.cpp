// Who runs the program and where, as the POSIX host tells it, and the
// facts of an open file, for the record of a run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "support/fake_host.h"

namespace calreg {
namespace {

TEST(PosixWhereaboutsTest, UserHostAndDirectories) {
  testing::FakeHost host;
  EXPECT_FALSE(host.user_name().empty());
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(host.host_name(), name);
  EXPECT_EQ(host.current_directory_path(), host.c_path("WORK"));
  EXPECT_EQ(host.resolved_path("C:\\WORK\\r.txt"), host.c_path("WORK/r.txt"));
  host.write_file(host.c_path("WORK/Mixed.Txt"), "x");
  EXPECT_EQ(host.resolved_path("MIXED.TXT"), host.c_path("WORK/Mixed.Txt"));
  EXPECT_EQ(host.resolved_path("Q:\\X"), "");
}

// The process's own working directory gives whole paths, not ones
// relative to ".".
TEST(PosixWhereaboutsTest, TheProcessWorkingDirectoryGivesWholePaths) {
  PosixHost host;
  const std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(host.current_directory_path(), current);
  EXPECT_EQ(host.resolved_path("NEW.JSON"), current + "/NEW.JSON");
}

TEST(PosixWhereaboutsTest, AnOpenFileTellsItsSizeAndTime) {
  testing::FakeHost host;
  host.write_file(host.c_path("WORK/R.TXT"), "12345");
  const std::time_t before = std::time(nullptr);
  std::unique_ptr<File> file = host.open_read("C:\\WORK\\R.TXT");
  ASSERT_TRUE(file);
  std::optional<FileFacts> facts = file->facts();
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->size, 5u);
  EXPECT_LE(std::abs(facts->modified - static_cast<std::int64_t>(before)), 5);
}

TEST(PosixWhereaboutsTest, LocalTimesCarryTheirOffset) {
  const char* saved = std::getenv("TZ");
  const std::string kept = saved ? saved : "";
  setenv("TZ", "XST-5:30", 1);  // POSIX form: needs no zone files
  tzset();
  testing::FakeHost host;
  LocalTime time = host.local_time_at(0);
  setenv("TZ", "UTC0", 1);
  tzset();
  LocalTime utc = host.local_time_at(86400);
  if (saved)
    setenv("TZ", kept.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(time.utc_offset, 19800);  // +05:30
  EXPECT_EQ(time.hour, 5);
  EXPECT_EQ(time.minute, 30);
  EXPECT_EQ(utc.utc_offset, 0);
  EXPECT_EQ(utc.day, 2);
}

}  // namespace
}  // namespace calreg
