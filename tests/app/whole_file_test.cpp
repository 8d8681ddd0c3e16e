// An output written whole or not at all: nothing at its name until it is
// complete, no temporary file left however it ends, and a link at the
// name replaced itself, never its target.
#include "app/whole_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/fake_host.h"
#include "support/text_search.h"

namespace calreg {
namespace {

namespace fs = std::filesystem;

bool write_text(File& file, const std::string& text) { return file.write(text.data(), text.size()); }

TEST(WholeFileTest, TheNameAppearsOnlyWhenComplete) {
  testing::FakeHost host;
  WholeFile whole(host, "C:\\WORK\\RUN.JSON");
  ASSERT_TRUE(whole.open());
  ASSERT_TRUE(write_text(whole.file(), "{}\n"));
  EXPECT_FALSE(host.exists(host.c_path("WORK/RUN.JSON")));
  EXPECT_EQ(testing::copies_in(host.c_path("WORK")).size(), 1u);
  const FileIdentity written = whole.identity();
  ASSERT_TRUE(whole.commit(false));
  EXPECT_EQ(host.read_file(host.c_path("WORK/RUN.JSON")), "{}\n");
  EXPECT_EQ(host.regular_file_identity("C:\\WORK\\RUN.JSON"), written);
  EXPECT_TRUE(testing::copies_in(host.c_path("WORK")).empty());
}

TEST(WholeFileTest, AbandonedOrRefusedLeavesNoFile) {
  testing::FakeHost host;
  {
    WholeFile whole(host, "C:\\WORK\\A.JSON");
    ASSERT_TRUE(whole.open());
    whole.abandon();
  }
  {
    WholeFile whole(host, "C:\\WORK\\B.JSON");
    ASSERT_TRUE(whole.open());
  }  // neither committed nor abandoned
  host.write_file(host.c_path("WORK/C.JSON"), "there before");
  {
    WholeFile whole(host, "C:\\WORK\\C.JSON");
    ASSERT_TRUE(whole.open());
    EXPECT_FALSE(whole.commit(false));
    EXPECT_EQ(host.error_number(), EEXIST);
  }
  EXPECT_FALSE(host.exists(host.c_path("WORK/A.JSON")));
  EXPECT_FALSE(host.exists(host.c_path("WORK/B.JSON")));
  EXPECT_EQ(host.read_file(host.c_path("WORK/C.JSON")), "there before");
  EXPECT_TRUE(testing::copies_in(host.c_path("WORK")).empty());
}

// A planted link at the temporary name is passed over, never written
// through; a link at the name is replaced by the file.
TEST(WholeFileTest, LinksAreNeverFollowed) {
  testing::FakeHost host;
  host.write_file(host.c_path("target"), "keep");
  fs::create_symlink(host.c_path("target"), host.c_path("WORK/CALRE0.$$$"));
  fs::create_symlink(host.c_path("target"), host.c_path("WORK/RUN.JSON"));
  EXPECT_EQ(name_holder(host, "C:\\WORK\\RUN.JSON"), NameHolder::link);
  WholeFile whole(host, "C:\\WORK\\RUN.JSON");
  ASSERT_TRUE(whole.open());
  ASSERT_TRUE(write_text(whole.file(), "new"));
  ASSERT_TRUE(whole.commit(true));
  EXPECT_FALSE(fs::is_symlink(host.c_path("WORK/RUN.JSON")));
  EXPECT_EQ(host.read_file(host.c_path("WORK/RUN.JSON")), "new");
  EXPECT_EQ(host.read_file(host.c_path("target")), "keep");
  EXPECT_TRUE(fs::is_symlink(host.c_path("WORK/CALRE0.$$$")));
}

TEST(WholeFileTest, WhatStandsAtAName) {
  testing::FakeHost host;
  host.write_file(host.c_path("WORK/FILE.JSON"), "x");
  host.make_directory(host.c_path("WORK/DIR.JSON"));
  fs::create_symlink(host.c_path("nowhere"), host.c_path("WORK/DANGLING.JSON"));
  struct Case {
    const char* name;
    NameHolder holder;
  } cases[] = {{"C:\\WORK\\FREE.JSON", NameHolder::nothing},
               {"C:\\WORK\\FILE.JSON", NameHolder::regular_file},
               {"C:\\WORK\\DIR.JSON", NameHolder::other},
               {"C:\\WORK\\DANGLING.JSON", NameHolder::link}};
  for (const Case& c : cases) EXPECT_EQ(name_holder(host, c.name), c.holder) << c.name;
}

}  // namespace
}  // namespace calreg
