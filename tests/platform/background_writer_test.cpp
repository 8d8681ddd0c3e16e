// The results text written by a writer thread: the same bytes in the same
// order as when written in place, whatever the mix of writes; the old
// content emptied before the first block, or kept whole when that fails
// or nothing is written;
// nothing after the first failed block, so no gap; the failure told once,
// and only once every block handed over is written; text taken back from
// a disk that filled never lengthens the file; a block for which no spare
// buffer can be had stays whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/background_writer.h"
#include "platform/text_streams.h"
#include "support/failing_allocation.h"
#include "support/memory_file.h"

namespace calreg {
namespace {

// A file that a writer thread may write: each detached write appends one
// block (slowly, when asked, so that blocks pile up in flight) or fails
// from the given block on.
class DetachedFile : public testing::MemoryFile {
 public:
  explicit DetachedFile(std::string& bytes) : MemoryFile(bytes), bytes_(bytes) {}

  bool writes_detached() const override { return true; }
  int write_detached(const void* data, std::size_t size) override {
    if (fail_from_block >= 0 && blocks_ >= fail_from_block) return ENOSPC;
    ++blocks_;
    if (slow) std::this_thread::sleep_for(std::chrono::microseconds(300));
    bytes_.append(static_cast<const char*>(data), size);
    return 0;
  }
  void note_detached_error(int error) override { noted.push_back(error); }
  bool write(const void*, std::size_t) override {
    ADD_FAILURE() << "written in place while a writer thread holds the file";
    return false;
  }
  // The exit path's last buffer, once the thread is gone.
  bool write_at_exit(const void* data, std::size_t size) override {
    bytes_.append(static_cast<const char*>(data), size);
    return true;
  }

  int fail_from_block = -1;
  bool slow = false;
  std::vector<int> noted;  // only ever touched on the test's thread

 private:
  std::string& bytes_;
  int blocks_ = 0;  // only ever touched on the writer thread
};

// A few MiB of text, in writes, single characters and reserved rows.
void write_mixed_text(TextWriter& writer, unsigned seed) {
  std::mt19937 random(seed);
  for (int i = 0; i < 200000; ++i) {
    switch (random() % 3) {
      case 0:
        writer.write("S" + std::to_string(i) + "    1    1            0.150\n");
        break;
      case 1:
        writer.put(static_cast<char>('a' + random() % 26));
        writer.put('\n');
        break;
      default: {
        char* out = writer.reserve(40);
        std::string row = "ROW " + std::to_string(i) + "\r\n";
        for (char c : row) *out++ = c;
        writer.commit(out);
      }
    }
  }
}

TEST(BackgroundWriter, WritesTheSameBytesInTheSameOrderAsInPlace) {
  for (bool slow : {false, true}) {
    std::string in_place;
    std::string detached;
    {
      TextWriter writer(std::make_unique<testing::MemoryFile>(in_place));
      write_mixed_text(writer, 7);
      EXPECT_TRUE(writer.close());
    }
    {
      auto file = std::make_unique<DetachedFile>(detached);
      file->slow = slow;
      TextWriter writer(std::move(file));
      write_mixed_text(writer, 7);
      EXPECT_FALSE(writer.failed());
      EXPECT_TRUE(writer.close());
    }
    ASSERT_GT(in_place.size(), 40 * kTextBlockSize);
    EXPECT_TRUE(detached == in_place) << "slow " << slow;
  }
}

TEST(BackgroundWriter, TheExitPathWritesWhatIsLeftOnce) {
  std::string detached;
  std::string in_place;
  {
    TextWriter writer(std::make_unique<testing::MemoryFile>(in_place));
    write_mixed_text(writer, 3);
  }
  {
    TextWriter writer(std::make_unique<DetachedFile>(detached));
    write_mixed_text(writer, 3);
    // No close: the destructor hands over nothing more, waits for the
    // thread and writes the last buffer itself.
  }
  EXPECT_TRUE(detached == in_place);
}

TEST(BackgroundWriter, NothingIsWrittenAfterTheFirstFailedBlock) {
  std::string bytes;
  auto owned = std::make_unique<DetachedFile>(bytes);
  DetachedFile& file = *owned;
  file.fail_from_block = 5;
  file.slow = true;
  {
    TextWriter writer(std::move(owned));
    for (int i = 0; i < 20 * static_cast<int>(kTextBlockSize) / 16; ++i)
      writer.write("0123456789ABCDE\n");  // 17 bytes written each
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(file.noted, std::vector<int>{ENOSPC});
  }
  EXPECT_EQ(bytes.size(), 5 * kTextBlockSize);
}

TEST(BackgroundWriter, FailedWaitsForEveryBlockHandedOver) {
  std::string bytes;
  auto owned = std::make_unique<DetachedFile>(bytes);
  owned->slow = true;
  TextWriter writer(std::move(owned));
  const std::string line(1022, 'x');  // 1024 bytes with its CR LF
  for (int i = 0; i < 24 * 64; ++i) writer.write(line + "\n");  // 24 blocks handed over
  EXPECT_FALSE(writer.failed());
  // Settled: the text so far is in the file, all but the part still
  // being filled.
  EXPECT_EQ(bytes.size(), 24 * kTextBlockSize - kTextBlockSize);
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(bytes.size(), 24 * kTextBlockSize);
}

// What a claimed file saw, kept by the test beyond the file's life.
struct Seen {
  int emptyings = 0;
  bool written_over_old_content = false;
  std::vector<int> noted;
};

// A file claimed over old content: emptied by empty_claimed, slowly
// enough that blocks pile up behind it, or kept whole when the emptying
// fails. Written in place or by a writer thread, as asked.
class ClaimedFile : public testing::MemoryFile {
 public:
  ClaimedFile(std::string& bytes, Seen& seen, bool detached, int emptying_error)
      : MemoryFile(bytes), bytes_(bytes), seen_(seen), detached_(detached),
        emptying_error_(emptying_error) {}

  bool writes_detached() const override { return detached_; }
  int empty_claimed() override {
    ++seen_.emptyings;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (emptying_error_ != 0) return emptying_error_;
    bytes_.clear();
    emptied_ = true;
    return 0;
  }
  bool write(const void* data, std::size_t size) override {
    if (!emptied_) seen_.written_over_old_content = true;
    return MemoryFile::write(data, size);
  }
  int write_detached(const void* data, std::size_t size) override {
    return write(data, size) ? 0 : EIO;
  }
  void note_detached_error(int error) override { seen_.noted.push_back(error); }

 private:
  std::string& bytes_;
  Seen& seen_;
  bool detached_;
  int emptying_error_;
  bool emptied_ = false;
};

// Emptied once, before the first block, whether a thread writes or not;
// a failed emptying is told apart from a failed write and nothing at all
// reaches the file, not even on the exit path.
TEST(BackgroundWriter, TheOldContentGoesBeforeTheFirstBlockOrStaysWhole) {
  std::string expected;
  {
    TextWriter writer(std::make_unique<testing::MemoryFile>(expected));
    write_mixed_text(writer, 5);
  }
  const std::string old = "yesterday's results, longer than today's";
  struct Case {
    bool detached;
    int emptying_error;
    bool closes;  // else the destructor, the exit path, ends the writing
  };
  const Case cases[] = {{true, 0, true},  {true, 0, false},  {false, 0, true},
                        {true, EIO, true}, {true, EIO, false}, {false, EIO, true},
                        {false, EIO, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "detached " << c.detached << ", error "
                                    << c.emptying_error << ", closes " << c.closes);
    std::string bytes = old;
    Seen seen;
    {
      TextWriter writer(
          std::make_unique<ClaimedFile>(bytes, seen, c.detached, c.emptying_error));
      // Nothing goes before there is something to write.
      EXPECT_EQ(writer.emptying_error(), 0);
      EXPECT_EQ(bytes, old);
      write_mixed_text(writer, 5);
      if (c.closes) {
        EXPECT_EQ(writer.close(), c.emptying_error == 0);
        EXPECT_EQ(writer.failed(), c.emptying_error != 0);
        EXPECT_EQ(writer.emptying_error(), c.emptying_error);
      }
    }
    EXPECT_EQ(seen.emptyings, 1);
    EXPECT_FALSE(seen.written_over_old_content);
    if (c.emptying_error == 0) {
      EXPECT_TRUE(bytes == expected);
      EXPECT_TRUE(seen.noted.empty());
    } else {
      EXPECT_EQ(bytes, old);
      // The thread's error becomes the host's once waited for; an emptying
      // here is told by its caller.
      EXPECT_EQ(seen.noted, c.detached ? std::vector<int>{EIO} : std::vector<int>{});
    }
  }
}

// A writer that writes nothing leaves the old content as it was, on the
// thread or in place, closed or ended by the exit path; asked to, it
// empties it all the same, once.
TEST(BackgroundWriter, NothingWrittenLeavesTheOldContentUnlessItIsDiscarded) {
  const std::string old = "yesterday's results";
  for (bool detached : {true, false}) {
    for (bool discard : {false, true}) {
      for (bool closes : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "detached " << detached << ", discard "
                                        << discard << ", closes " << closes);
        std::string bytes = old;
        Seen seen;
        {
          TextWriter writer(std::make_unique<ClaimedFile>(bytes, seen, detached, 0));
          EXPECT_TRUE(writer.flush());
          EXPECT_FALSE(writer.failed());
          if (discard) writer.discard_old_content();
          if (closes) {
            EXPECT_TRUE(writer.close());
          }
        }
        EXPECT_EQ(seen.emptyings, discard ? 1 : 0);
        EXPECT_EQ(bytes, discard ? "" : old);
      }
    }
  }
}

// A write that fails after the emptying is a write error, not the
// emptying's.
TEST(BackgroundWriter, AFailedBlockIsNoEmptyingError) {
  std::string bytes;
  auto owned = std::make_unique<DetachedFile>(bytes);
  owned->fail_from_block = 2;
  TextWriter writer(std::move(owned));
  write_mixed_text(writer, 9);
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(writer.emptying_error(), 0);
}

// A disk with room for `room` bytes: a write that does not fit writes what
// does, then fails, as a full disk does.
class FillingDisk : public testing::MemoryFile {
 public:
  FillingDisk(std::string& bytes, std::size_t room) : MemoryFile(bytes), bytes_(bytes), room_(room) {}
  bool writes_detached() const override { return true; }
  int write_detached(const void* data, std::size_t size) override {
    std::size_t fits = bytes_.size() < room_ ? room_ - bytes_.size() : 0;
    bytes_.append(static_cast<const char*>(data), size < fits ? size : fits);
    return size <= fits ? 0 : ENOSPC;
  }

 private:
  std::string& bytes_;
  std::size_t room_;
};

std::string numbered_lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "S" + std::to_string(i) + "    0.150\n";
  return text;
}

// A report taken back after the disk filled: where it filled before the
// report's start, the file stays as the disk left it, never padded to the
// mark, and the write error stays; where it filled inside the report, the
// file is cut back to the report's start and the error goes with the text.
TEST(BackgroundWriter, TakingBackNeverLengthensAFileThatFilled) {
  const std::string before = numbered_lines(0, 20000);  // some 300 KiB
  const std::string report = numbered_lines(20000, 40000);
  std::string expected;
  {
    TextWriter writer(std::make_unique<testing::MemoryFile>(expected));
    writer.write(before);
  }
  struct Case {
    const char* what;
    std::size_t room;
    bool taken_back;
  };
  const Case cases[] = {
      {"filled before the report", expected.size() - 5000, false},
      {"filled inside the report", expected.size() + 3 * kTextBlockSize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    TextWriter writer(std::make_unique<FillingDisk>(bytes, c.room));
    writer.write(before);
    const std::uint64_t mark = writer.mark();
    writer.write(report);
    EXPECT_EQ(writer.roll_back_to(mark), c.taken_back);
    EXPECT_EQ(writer.failed(), !c.taken_back);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_LE(bytes.size(), c.room);
    EXPECT_TRUE(bytes == expected.substr(0, bytes.size()));
    if (c.taken_back) {
      EXPECT_TRUE(bytes == expected);
    }
  }
}

// No memory for the writer thread's spare buffer at a hand-over: with
// none in flight the lack of memory is thrown and the block stays whole in
// the buffer, to be written out or taken back; with some in flight the
// hand-over waits for one of them instead.
TEST(BackgroundWriter, ABlockForWhichNoSpareCanBeHadStaysWhole) {
  const std::string first = numbered_lines(0, 1000);  // less than a block
  const std::string rest = numbered_lines(1000, 200000);
  std::string expected;
  {
    TextWriter writer(std::make_unique<testing::MemoryFile>(expected));
    writer.write(first);
    writer.write(rest);
  }
  struct Case {
    const char* what;
    int spares_before;  // spares made before the one that fails
    bool takes_back;    // the text after `first` is taken back
  };
  const Case cases[] = {
      {"the first hand-over, written out", 0, false},
      {"the first hand-over, taken back", 0, true},
      {"with blocks in flight", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    auto file = std::make_unique<DetachedFile>(bytes);
    file->slow = true;
    TextWriter writer(std::move(file));
    writer.write(first);
    const std::uint64_t mark = writer.mark();
    testing::fail_allocation_of(kTextBlockSize, c.spares_before);
    bool thrown = false;
    try {
      writer.write(rest);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    testing::fail_allocation_of(0);
    EXPECT_EQ(thrown, c.spares_before == 0);
    if (c.takes_back) writer.take_back(mark);
    EXPECT_TRUE(writer.close());
    if (c.takes_back) {
      EXPECT_TRUE(bytes == expected.substr(0, mark));
    } else if (thrown) {
      // The full buffer, whole, and nothing of the text after it.
      EXPECT_EQ(bytes.size(), kTextBlockSize);
      EXPECT_TRUE(bytes == expected.substr(0, kTextBlockSize));
    } else {
      EXPECT_TRUE(bytes == expected);
    }
  }
}

// The bytes the watcher is told of, on the writer thread, are the file's
// own only while nothing went past it: text taken back from the buffer
// leaves them whole; a cut of what was handed over, a failed block, a
// file written in place do not.
TEST(BackgroundWriter, TheWatcherSeesTheFileWholeOrIsNotTrusted) {
  enum class Ending { close, drop_buffered, cut_handed, failed_block, in_place };
  struct Case {
    const char* what;
    Ending ending;
    bool whole;
  };
  const Case cases[] = {
      {"closed", Ending::close, true},
      {"buffered text taken back", Ending::drop_buffered, true},
      {"handed text taken back", Ending::cut_handed, false},
      {"a failed block", Ending::failed_block, false},
      {"written in place", Ending::in_place, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    std::string watched;
    std::unique_ptr<File> owned;
    if (c.ending == Ending::in_place) {
      owned = std::make_unique<testing::MemoryFile>(bytes);
    } else {
      auto file = std::make_unique<DetachedFile>(bytes);
      file->slow = true;
      if (c.ending == Ending::failed_block) file->fail_from_block = 3;
      owned = std::move(file);
    }
    TextWriter writer(std::move(owned));
    EXPECT_EQ(writer.watch_written([&watched](const char* data, std::size_t size) {
      watched.append(data, size);
    }), c.ending != Ending::in_place);
    write_mixed_text(writer, 5);
    const std::uint64_t mark = writer.mark();
    if (c.ending == Ending::drop_buffered) {
      writer.write("a line taken back\n");
      writer.roll_back_to(mark);
    }
    if (c.ending == Ending::cut_handed) {
      for (int i = 0; i < 50000; ++i) writer.write("S-TAKEN-BACK 1    1            0.150\n");
      writer.roll_back_to(mark);
    }
    writer.close();
    EXPECT_FALSE(writer.watch_written([](const char*, std::size_t) {}));
    EXPECT_EQ(writer.watched_whole(), c.whole);
    if (c.whole) {
      EXPECT_TRUE(watched == bytes);
    }
  }
}

}  // namespace
}  // namespace calreg
