// A report that changes between the directory search and its analysis:
// removed, or replaced by a directory, a FIFO, a dangling link or a link
// loop (or made unreadable, where permissions count). The run stops on it
// with its name and the system's error text; the blocks of the reports
// before it stay whole in the results file, and no copy is left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/program.h"
#include "support/fake_host.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// Runs `after_search` once, right after the batch run's search took its
// snapshot of the directory.
class ChangingHost : public FakeHost {
 public:
  std::function<void()> after_search;

  bool find_first(std::string_view pattern, SearchAttributes attributes,
                  SearchRecord& record) override {
    bool found = FakeHost::find_first(pattern, attributes, record);
    if (attributes == SearchAttributes::plain_files && after_search) {
      auto change = std::move(after_search);
      after_search = nullptr;
      change();
    }
    return found;
  }
};

struct Change {
  const char* what;
  std::function<void(const std::string& path)> apply;
};

TEST(ReportChangedAfterTheSearch, StopsOnItKeepingTheBlocksBefore) {
  std::vector<Change> changes = {
      {"removed", [](const std::string& p) { fs::remove(p); }},
      {"directory", [](const std::string& p) { fs::remove(p); fs::create_directory(p); }},
      {"fifo", [](const std::string& p) { fs::remove(p); mkfifo(p.c_str(), 0644); }},
      {"dangling link", [](const std::string& p) { fs::remove(p); fs::create_symlink("nowhere", p); }},
      {"link loop", [](const std::string& p) { fs::remove(p); fs::create_symlink("B.TXT", p); }},
  };
  if (geteuid() != 0)
    changes.push_back({"unreadable", [](const std::string& p) { chmod(p.c_str(), 0); }});

  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ChangingHost host;
    host.write_file(host.c_path("WORK/A.TXT"), kSmallReport);
    host.write_file(host.c_path("WORK/B.TXT"), kSmallReport);
    host.write_file(host.c_path("WORK/C.TXT"), kSmallReport);
    const std::string b = host.c_path("WORK/B.TXT");
    host.after_search = [&] { change.apply(b); };

    int status = run_program(host, {"calreg", "*.TXT", "ALL.REP"});

    EXPECT_EQ(status, 1);
    EXPECT_NE(host.out.find("\tB.TXT        ==> C:\\WORK\\ALL.REP\n"), std::string::npos);
    EXPECT_EQ(host.out.find("C.TXT"), std::string::npos) << host.out;
    std::size_t message = host.err.find("\n\aC:\\WORK\\B.TXT: ");
    ASSERT_NE(message, std::string::npos) << host.err;
    EXPECT_GT(host.err.size(), message + 20);  // the error text follows
    std::string results = host.read_file(host.c_path("WORK/ALL.REP"));
    EXPECT_EQ(results.find("REPORT FILE: "), results.rfind("REPORT FILE: "));
    EXPECT_NE(results.find("REPORT FILE: C:\\WORK\\A.TXT\r\n"), std::string::npos);
    EXPECT_EQ(results.substr(results.size() - 18), "\r\nEnd of report.\r\n");
    for (const auto& entry : fs::directory_iterator(host.c_path("WORK")))
      EXPECT_NE(entry.path().filename().string().rfind("CALRE", 0), 0u);
  }
}

// A copy that cannot be read back (its mode taken away, a failing disk):
// the run stops with the copy's name and the system's text, status 1,
// never with an empty block. Both ways back are closed here: the read
// through the descriptor that wrote it, and a reopen by name.
class UnreadableCopy : public File {
 public:
  UnreadableCopy(std::unique_ptr<File> file, Host& host) : file_(std::move(file)), host_(host) {}
  long read(void* buffer, std::size_t size) override {
    if (written_) {
      host_.set_error_number(EIO);
      return -1;
    }
    return file_->read(buffer, size);
  }
  bool write(const void* data, std::size_t size) override {
    written_ = true;
    return file_->write(data, size);
  }
  bool write_at_exit(const void* data, std::size_t size) override {
    return file_->write_at_exit(data, size);
  }
  bool rewind() override {
    host_.set_error_number(EIO);
    return false;
  }
  bool cut(std::uint64_t size) override { return file_->cut(size); }
  bool close() override { return file_->close(); }
  FileIdentity identity() const override { return file_->identity(); }

 private:
  std::unique_ptr<File> file_;
  Host& host_;
  bool written_ = false;
};

class UnreadableCopyHost : public FakeHost {
 public:
  std::unique_ptr<File> create_new(std::string_view name) override {
    std::unique_ptr<File> file = FakeHost::create_new(name);
    if (!file) return file;
    return std::make_unique<UnreadableCopy>(std::move(file), *this);
  }
  std::unique_ptr<File> open_read(std::string_view name) override {
    if (name.find("CALRE") != std::string_view::npos) {
      set_error_number(EACCES);
      return nullptr;
    }
    return FakeHost::open_read(name);
  }
};

TEST(CopyNotReadBack, StopsTheRunNeverLeavingAnEmptyBlock) {
  UnreadableCopyHost host;
  host.write_file(host.c_path("WORK/A.TXT"), kSmallReport);

  int status = run_program(host, {"calreg", "A"});

  EXPECT_EQ(status, 1);
  EXPECT_NE(host.err.find("\n\aCALRE0.$$$: Input/output error\n"), std::string::npos)
      << host.err;
  EXPECT_FALSE(host.exists(host.c_path("WORK/CALRE0.$$$")));
  // Made by this run and given no block: gone, as when nothing matched.
  EXPECT_FALSE(host.exists(host.c_path("WORK/A.REP")));
}

// The searched directory disappears while the search is between two of its
// batches: the reports after that point cannot be had, and that is said
// with the system's text and status 1, never taken for the end of the
// search. The blocks before stay.
class MovingHost : public FakeHost {
 public:
  std::string moved_from;
  std::string moved_to;
  bool find_next(SearchRecord& record) override {
    if (!moved_from.empty() && record.attributes == SearchAttributes::plain_files &&
        !record.entries.empty() &&
        record.next == record.entries.size() && !record.exhausted) {
      fs::rename(moved_from, moved_to);
      moved_from.clear();
    }
    return FakeHost::find_next(record);
  }
};

TEST(SearchedDirectoryMoved, BetweenTwoBatchesTheRunStopsWithTheSystemsText) {
  MovingHost host;
  constexpr int kReports = 1100;  // more than one batch
  for (int i = 0; i < kReports; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "WORK/DATA/R%04d.TXT", i);
    host.write_file(host.c_path(name), kSmallReport);
  }
  host.moved_from = host.c_path("WORK/DATA");
  host.moved_to = host.c_path("WORK/GONE");

  int status = run_program(host, {"calreg", "DATA\\*.TXT", "ALL.REP"});

  EXPECT_EQ(status, 1);
  EXPECT_NE(host.err.find("\n\aC:\\WORK\\DATA\\*.TXT: No such file or directory\n"),
            std::string::npos)
      << host.err.substr(host.err.size() > 300 ? host.err.size() - 300 : 0);
  EXPECT_TRUE(host.moved_from.empty());
  const std::string results = host.read_file(host.c_path("WORK/ALL.REP"));
  std::size_t blocks = 0;
  for (std::size_t at = results.find("End of report."); at != std::string::npos;
       at = results.find("End of report.", at + 1))
    ++blocks;
  EXPECT_GT(blocks, 0u);
  EXPECT_LT(blocks, static_cast<std::size_t>(kReports));
}

}  // namespace
}  // namespace calreg::testing
