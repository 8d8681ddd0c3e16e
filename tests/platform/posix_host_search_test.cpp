// A search over a directory larger than one batch: every matching name
// once, in byte order, the spelling the resolver opens, and the batches'
// seams invisible.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "support/fake_host.h"

namespace calreg {
namespace {

TEST(LargeDirectorySearch, DeliversEveryNameOnceInOrderAcrossBatches) {
  testing::FakeHost host;
  const int count = 2600;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    host.write_file(host.c_path("WORK/") + name, "upper");
  }
  // Other spellings of names at and around the seams: one DOS name each.
  for (int i : {0, 1023, 1024, 1025, 2047, 2048, 2599}) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    host.write_file(host.c_path("WORK/") + name, "lower");
  }
  host.write_file(host.c_path("WORK/.F9999.TXT"), "hidden");
  host.make_directory(host.c_path("WORK/F5000.TXT"));

  SearchRecord record;
  int delivered = 0;
  std::string previous;
  for (bool ok = host.find_first("*.TXT", SearchAttributes::plain_files, record); ok;
       ok = host.find_next(record)) {
    ASSERT_LT(previous, record.current.name);
    previous = record.current.name;
    char expected[16];
    std::snprintf(expected, sizeof expected, "F%04d.TXT", delivered);
    ASSERT_EQ(record.current.name, expected);
    EXPECT_EQ(record.current.identity, host.regular_file_identity(expected));
    ++delivered;
  }
  EXPECT_EQ(delivered, count);
  EXPECT_EQ(host.error_number(), ENOENT);
  EXPECT_FALSE(host.find_next(record));
}

TEST(LargeDirectorySearch, WithDirectoriesTheyComeInTheirPlace) {
  testing::FakeHost host;
  for (int i = 0; i < 1500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d", i);
    if (i % 500 == 499)
      host.make_directory(host.c_path("WORK/") + name);
    else
      host.write_file(host.c_path("WORK/") + name, "");
  }
  SearchRecord record;
  int files = 0, directories = 0;
  for (bool ok = host.find_first("*", SearchAttributes::files_and_directories, record);
       ok; ok = host.find_next(record))
    (record.current.is_directory ? directories : files) += 1;
  EXPECT_EQ(files, 1497);
  EXPECT_EQ(directories, 3);
}

}  // namespace
}  // namespace calreg
