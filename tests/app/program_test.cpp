// The whole program on the test host when memory runs out at different
// points of a run: the message and status of a fatal condition, the blocks
// finished before it written out whole, and no copy left behind; also when
// memory runs out just as the results go to the writer thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

#include "app/program.h"
#include "platform/text_streams.h"
#include "support/failing_allocation.h"
#include "support/fake_host.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

bool is_copy(std::string_view name) {
  return name.find("CALRE") != std::string_view::npos && name.find(".$$$") != std::string_view::npos;
}

// A copy that finds no memory when the host says so: when it is emptied
// for the next report, or when its read-back starts.
class CopyShortOfMemory final : public File {
 public:
  CopyShortOfMemory(std::unique_ptr<File> file, std::function<void()> on_empty,
                    std::function<void()> on_rewind)
      : file_(std::move(file)), on_empty_(std::move(on_empty)), on_rewind_(std::move(on_rewind)) {}
  long read(void* buffer, std::size_t size) override { return file_->read(buffer, size); }
  bool write(const void* data, std::size_t size) override { return file_->write(data, size); }
  bool write_at_exit(const void* data, std::size_t size) override {
    return file_->write_at_exit(data, size);
  }
  bool rewind() override {
    on_rewind_();
    return file_->rewind();
  }
  bool cut(std::uint64_t size) override {
    on_empty_();
    return file_->cut(size);
  }
  bool close() override { return file_->close(); }
  FileIdentity identity() const override { return file_->identity(); }

 private:
  std::unique_ptr<File> file_;
  std::function<void()> on_empty_;
  std::function<void()> on_rewind_;
};

// Fails an allocation in the operation the case picks, once the second
// report is under way.
class ShortOfMemoryHost : public FakeHost {
 public:
  enum class At { copy_made, copy_read_back, next_search };
  At at = At::copy_read_back;

  std::unique_ptr<File> create_new(std::string_view name) override {
    if (at == At::copy_made && is_copy(name)) fail_now();
    std::unique_ptr<File> file = FakeHost::create_new(name);
    if (!file || !is_copy(name)) return file;
    return std::make_unique<CopyShortOfMemory>(
        std::move(file), [this] { fail_if(At::copy_made); }, [this] { fail_if(At::copy_read_back); });
  }
  bool find_next(SearchRecord& record) override {
    fail_if(At::next_search);
    return FakeHost::find_next(record);
  }

 private:
  void fail_if(At where) {
    if (at == where) fail_now();
  }
  void fail_now() {
    if (out.find("\tB.TXT ") != std::string::npos) throw std::bad_alloc();
  }
};

TEST(OutOfMemory, EndsTheRunLikeAFatalErrorKeepingTheFinishedBlocks) {
  struct Case {
    const char* where;
    ShortOfMemoryHost::At at;
    std::size_t blocks;  // finished before the failure
  };
  const std::vector<Case> cases = {
      {"making the second report's copy", ShortOfMemoryHost::At::copy_made, 1},
      {"reading the second report's copy", ShortOfMemoryHost::At::copy_read_back, 1},
      {"searching after the second report", ShortOfMemoryHost::At::next_search, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ShortOfMemoryHost host;
    host.at = c.at;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
      host.write_file(host.c_path(std::string("WORK/") + name), kSmallReport);

    int status = run_program(host, {"calreg", "*.TXT", "ALL.REP"});

    EXPECT_EQ(status, 1);
    EXPECT_NE(host.err.find("\n\aNot enough memory!\n"), std::string::npos) << host.err;
    EXPECT_EQ(host.out.find("C.TXT"), std::string::npos);
    ASSERT_TRUE(host.exists(host.c_path("WORK/ALL.REP"))) << host.out << host.err;
    std::string results = host.read_file(host.c_path("WORK/ALL.REP"));
    std::size_t blocks = 0;
    for (std::size_t at = results.find("End of report.\r\n"); at != std::string::npos;
         at = results.find("End of report.\r\n", at + 1))
      ++blocks;
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(results.substr(results.size() - 18), "\r\nEnd of report.\r\n");
    for (const auto& entry : fs::directory_iterator(host.c_path("WORK")))
      EXPECT_FALSE(is_copy(entry.path().filename().string()));
  }
}

// The results' first block is handed to the writer thread in the third
// report, and no memory can be had for the thread's spare buffer just then.
// The two finished blocks are written out whole, nothing of the third
// stays, and no full disk is told that never was.
TEST(OutOfMemory, AtTheHandOverToTheWriterThreadKeepsTheFinishedBlocks) {
  class HandOverShortOfMemory : public FakeHost {
   public:
    void write_console(ConsoleStream stream, std::string_view text) override {
      FakeHost::write_console(stream, text);
      if (text.find("\tC.TXT ") != std::string_view::npos) fail_allocation_of(kTextBlockSize);
    }
  };
  HandOverShortOfMemory host;
  std::string long_report = kSmallReport;
  for (int i = 0; i < 4000; ++i) long_report += "S" + std::to_string(i) + "                         0.15\n";
  host.write_file(host.c_path("WORK/A.TXT"), kSmallReport);
  host.write_file(host.c_path("WORK/B.TXT"), kSmallReport);
  host.write_file(host.c_path("WORK/C.TXT"), long_report);

  int status = run_program(host, {"calreg", "*.TXT", "ALL.REP"});
  fail_allocation_of(0);

  EXPECT_EQ(status, 1);
  EXPECT_NE(host.err.find("\n\aNot enough memory!\n"), std::string::npos) << host.err;
  EXPECT_EQ(host.err.find("Insufficient disk space!"), std::string::npos) << host.err;
  ASSERT_TRUE(host.exists(host.c_path("WORK/ALL.REP")));
  std::string results = host.read_file(host.c_path("WORK/ALL.REP"));
  std::size_t blocks = 0;
  for (std::size_t at = results.find("End of report.\r\n"); at != std::string::npos;
       at = results.find("End of report.\r\n", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, 2u);
  EXPECT_EQ(results.find("C.TXT"), std::string::npos);
  EXPECT_EQ(results.substr(results.size() - 18), "\r\nEnd of report.\r\n");
}

}  // namespace
}  // namespace calreg::testing
