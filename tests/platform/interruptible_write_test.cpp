// Writes that wait, on the POSIX host: a printer that takes no bytes (a
// terminal nobody reads stands for it) and a results pipe whose reader
// stalls. A break signal that arrives while such a write waits ends it; the
// file is then not written again, and the exit path's last write gives up
// on a break of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process_exit.h"
#include "support/fake_host.h"

namespace calreg {
namespace {

using testing::FakeHost;

// The real break handler, for the length of a test.
class BreakHandling {
 public:
  explicit BreakHandling(PosixHost& host) : host_(host) { host_.PosixHost::start_break_checking(); }
  ~BreakHandling() {
    host_.PosixHost::acknowledge_break();
    host_.PosixHost::restore_break_checking();
  }

 private:
  PosixHost& host_;
};

// Sends SIGINT to the calling thread a little later, while it waits.
class LaterBreak {
 public:
  LaterBreak()
      : target_(pthread_self()), sender_([this] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          pthread_kill(target_, SIGINT);
        }) {}
  ~LaterBreak() { sender_.join(); }

 private:
  pthread_t target_;
  std::thread sender_;
};

const std::string kMuch(4 << 20, 'x');

// A file whose writes wait: a printer (0) or a results pipe (1), with the
// test's end of it kept open and never read.
class WaitingWriteTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == 0) {
      int slave = -1;
      ASSERT_EQ(openpty(&held_, &slave, nullptr, nullptr, nullptr), 0);
      std::string slave_path = ttyname(slave);
      close(slave);
      std::filesystem::create_symlink(slave_path, host.device_path("lp0"));
      output = "LPT1";
    } else {
      std::string fifo = host.c_path("WORK/OUT.REP");
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      held_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(held_, 0);
      output = "OUT.REP";
    }
  }
  void TearDown() override { close(held_); }

  FakeHost host;
  std::string output;
  int held_ = -1;
};

TEST_P(WaitingWriteTest, ABreakEndsTheWaitAndTheFileIsNotWrittenAgain) {
  std::unique_ptr<File> file = host.create(output);
  ASSERT_NE(file, nullptr) << host.error_text(host.error_number());
  BreakHandling breaks(host);
  auto start = std::chrono::steady_clock::now();
  {
    LaterBreak later;
    EXPECT_THROW(file->write(kMuch.data(), kMuch.size()), UserBreak);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  host.PosixHost::acknowledge_break();
  EXPECT_THROW(file->write("x", 1), UserBreak);
  EXPECT_FALSE(file->write_at_exit("x", 1));
  EXPECT_TRUE(file->close());
}

TEST_P(WaitingWriteTest, TheLastWriteGivesUpOnABreak) {
  std::unique_ptr<File> file = host.create(output);
  ASSERT_NE(file, nullptr) << host.error_text(host.error_number());
  BreakHandling breaks(host);
  auto start = std::chrono::steady_clock::now();
  {
    LaterBreak later;
    EXPECT_FALSE(file->write_at_exit(kMuch.data(), kMuch.size()));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(file->close());
}

INSTANTIATE_TEST_SUITE_P(PrinterAndPipe, WaitingWriteTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Printer") : std::string("Pipe");
                         });

}  // namespace
}  // namespace calreg
