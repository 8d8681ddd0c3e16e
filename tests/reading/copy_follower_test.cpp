// A long report's copy made by a thread while it is read: the reader sees
// the same bytes as a copy made first, and a copier that fails is told on
// the reader's side with what it had shown taken back.
#include "reading/copy_follower.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/process_exit.h"
#include "reading/byte_digest.h"
#include "reading/normaliser.h"
#include "support/fake_host.h"
#include "support/filling_copy.h"

namespace calreg {
namespace {

// A report of some MiB with everything the cleaner changes, also across
// its block boundaries: bare LFs, dropped bytes, UTF-8 and other high bytes.
std::string long_report() {
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) {
    text += "SAMPLE-" + std::to_string(i) + "\tW\xC3\xB6" "3 \x1b[1m\xF6\n";
    if (i % 7 == 0) text += "\xE2\x94\x80\xE2\x94\x80\r\n";
  }
  return text;
}

std::string read_all(File& file) {
  std::string bytes;
  char buffer[5000];  // not a divisor of the block size
  for (long got; (got = file.read(buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

struct Record {
  int begun = 0, confirmed = 0, taken_back = 0;
  WorkingCopy::Speculation speculation() {
    return {[this] { ++begun; }, [this] { ++confirmed; }, [this] { ++taken_back; }};
  }
};

TEST(CopyFollowerTest, TheCopyReadWhileItIsMadeIsTheCopyMadeFirst) {
  testing::FakeHost host;
  host.write_file(host.c_path("WORK/R.TXT"), long_report());
  std::optional<std::string> first = normalise_report(host, "C:\\WORK\\R.TXT");
  ASSERT_TRUE(first);
  const std::string expected = host.read_file(host.host_path(*first));
  host.remove(*first);

  Record record;
  const WorkingCopy::Speculation speculation = record.speculation();
  WorkingCopy copy(host);
  for (int report = 0; report < 2; ++report) {
    SCOPED_TRACE(report);
    ASSERT_TRUE(copy.fill("C:\\WORK\\R.TXT", &speculation));
    EXPECT_EQ(read_all(copy.file()), expected);
    EXPECT_TRUE(copy.placeholders_read());
    copy.finish_reading();
    EXPECT_FALSE(copy.unconfirmed());
  }
  EXPECT_EQ(record.begun, 2);
  EXPECT_EQ(record.confirmed, 2);
  EXPECT_EQ(record.taken_back, 0);
  copy.remove();
  EXPECT_FALSE(host.exists(host.host_path(copy.name())));
}

// Its copies' disk fills once the copier has written a MiB.
class FillingDiskHost : public testing::FakeHost {
 public:
  std::unique_ptr<File> create_new(std::string_view name) override {
    return testing::filling_copy(FakeHost::create_new(name), 1u << 20);
  }
};

TEST(CopyFollowerTest, ACopierThatFailsIsToldByTheReaderWithItsRowsTakenBack) {
  FillingDiskHost host;
  host.write_file(host.c_path("WORK/R.TXT"), long_report());
  Record record;
  const WorkingCopy::Speculation speculation = record.speculation();
  WorkingCopy copy(host);
  ASSERT_TRUE(copy.fill("C:\\WORK\\R.TXT", &speculation));
  const std::string name = copy.name();
  EXPECT_THROW(read_all(copy.file()), ProcessExit);
  EXPECT_EQ(record.begun, 1);
  EXPECT_EQ(record.confirmed, 0);
  EXPECT_EQ(record.taken_back, 1);
  EXPECT_EQ(host.err, "\n\aError writing temporary file!\n\n");
  EXPECT_FALSE(copy.held());
  EXPECT_FALSE(host.exists(host.host_path(name)));
}

// The SHA-256 of the bytes read is taken as the copy is made, on either
// side of the hand-over to the thread, and is that of the report's bytes
// as they stand (not of the cleaned copy); a short report's too.
TEST(CopyFollowerTest, TheDigestOfTheBytesReadIsTheReportsWhoeverCopiesThem) {
  testing::FakeHost host;
  const std::string report = long_report();
  host.write_file(host.c_path("WORK/R.TXT"), report);
  host.write_file(host.c_path("WORK/S.TXT"), "SHORT\n");
  ByteDigest digest;
  digest.add(report.data(), report.size());
  const std::string expected = digest.finish();
  ASSERT_EQ(expected.size(), 64u);

  Record record;
  const WorkingCopy::Speculation speculation = record.speculation();
  WorkingCopy copy(host);
  copy.take_digests(true);
  const WorkingCopy::Speculation* none = nullptr;
  for (const WorkingCopy::Speculation* given : {&speculation, none}) {
    ASSERT_TRUE(copy.fill("C:\\WORK\\R.TXT", given));
    read_all(copy.file());
    copy.finish_reading();
    EXPECT_EQ(copy.report_sha256(), expected);
    ASSERT_TRUE(copy.report_facts());
    EXPECT_EQ(copy.report_facts()->size, report.size());
  }
  EXPECT_EQ(record.begun, 1);
  ASSERT_TRUE(copy.fill("C:\\WORK\\S.TXT", &speculation));
  copy.finish_reading();
  EXPECT_EQ(copy.report_sha256(), "db07bf546a8ba08a2a3efb84a442c29f082f9920b3544f59b9040acc3646cb7f");
  copy.remove();
}

}  // namespace
}  // namespace calreg
