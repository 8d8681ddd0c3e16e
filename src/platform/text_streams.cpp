#include "platform/text_streams.h"

#include <cstring>
#include <new>

namespace calreg {

namespace {

constexpr std::size_t kBlockSize = kTextBlockSize;
constexpr char kCtrlZ = 0x1A;

}  // namespace

TextReader::TextReader(File& file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

bool TextReader::fill() {
  if (at_end_) return false;
  long got = file_.read(buffer_.get(), kBlockSize);
  if (got <= 0) {
    at_end_ = true;
    failed_ = got < 0;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

// The common line: whole in the buffer, ended by CR LF or LF, with no other
// CR and no Ctrl-Z in it, and short enough. Its CR is overwritten by the LF
// in the buffer itself, so that the line is a view with nothing copied.
bool TextReader::take_whole_line(std::string_view& line, std::size_t max_chars) {
  char* start = buffer_.get() + begin_;
  std::size_t avail = end_ - begin_;
  char* lf = static_cast<char*>(std::memchr(start, '\n', avail));
  if (lf == nullptr) return false;
  const bool cr = lf > start && lf[-1] == '\r';
  char* content_end = cr ? lf - 1 : lf;
  std::size_t length = static_cast<std::size_t>(content_end - start);
  if (length + 1 > max_chars) return false;
  unsigned stray = 0;  // no early exit: the compiler checks many bytes at a time
  for (std::size_t i = 0; i < length; ++i)
    stray |= static_cast<unsigned>(start[i] == '\r') | static_cast<unsigned>(start[i] == kCtrlZ);
  if (stray != 0) return false;
  *content_end = '\n';
  dropped_cr_ |= cr;
  line = std::string_view(start, length + 1);
  begin_ += static_cast<std::size_t>(lf + 1 - start);
  return true;
}

bool TextReader::read_line(std::string_view& line, std::size_t max_chars) {
  if (begin_ < end_ && take_whole_line(line, max_chars)) return true;
  line_.clear();
  while (line_.size() < max_chars) {
    if (begin_ == end_ && !fill()) break;
    // Copy the run of ordinary characters in one go, up to the first byte
    // that needs a decision (LF, CR, Ctrl-Z) or the line's limit.
    const char* start = buffer_.get() + begin_;
    std::size_t room = max_chars - line_.size();
    std::size_t avail = end_ - begin_;
    std::size_t n = avail < room ? avail : room;
    std::size_t run = 0;
    while (run < n) {
      char c = start[run];
      if (c == '\n' || c == '\r' || c == kCtrlZ) break;
      ++run;
    }
    line_.insert(line_.end(), start, start + run);
    begin_ += run;
    if (run == n) continue;
    char c = start[run];
    ++begin_;
    if (c == '\r') {
      dropped_cr_ = true;
      continue;
    }
    if (c == kCtrlZ) {
      // Text mode ends the input here, for good.
      at_end_ = true;
      begin_ = end_;
      break;
    }
    line_.push_back('\n');
    break;
  }
  line = std::string_view(line_.data(), line_.size());
  return !line_.empty();
}

bool TextReader::rewind() {
  begin_ = end_ = 0;
  at_end_ = false;
  failed_ = false;
  return file_.rewind();
}

TextWriter::TextWriter(std::unique_ptr<File> file, std::size_t in_flight)
    : file_(std::move(file)), buffer_(kBlockSize) {
  // Blocks of the same size as without the thread: a write fails within
  // the same report as it would here, and is told at the same point.
  if (file_->writes_detached())
    background_ = BackgroundWriter::start(*file_, kBlockSize, in_flight);
}

TextWriter::~TextWriter() {
  if (closed_) return;
  settle();
  background_.reset();
  if (used_ > 0 && !failed_ && emptied_here()) file_->write_at_exit(buffer_.data(), used_);
  file_->close();
}

bool TextWriter::emptied_here() {
  if (emptying_asked_) return !failed_;
  emptying_asked_ = true;
  emptying_error_ = file_->empty_claimed();
  if (emptying_error_ != 0) failed_ = true;
  return !failed_;
}

void TextWriter::discard_old_content() {
  if (!background_) {
    emptied_here();
    return;
  }
  emptying_asked_ = true;
  background_->empty_old_content_now();
}

void TextWriter::settle() {
  if (!background_) return;
  BackgroundWriter::Outcome outcome = background_->settle();
  int error = outcome.emptying_error != 0 ? outcome.emptying_error : outcome.write_error;
  if (error == 0 || failed_) return;
  failed_ = true;
  emptying_error_ = outcome.emptying_error;
  file_->note_detached_error(error);
}

// The count of handed bytes grows only once the block is gone: a block
// that could not be handed over (no memory for the writer thread's spare,
// a break before a write in place) stays in the buffer, whole.
void TextWriter::write_buffer() {
  if (used_ == 0) return;
  const char last = buffer_[used_ - 1];
  if (!background_) watched_ = false;  // written here, past no watcher
  if (background_) {
    background_->hand_over(buffer_, used_);
    emptying_asked_ = true;
  } else if (emptied_here() && !file_->write(buffer_.data(), used_)) {
    // A break noticed here leaves the buffer full, for the exit path's
    // flush (which a file whose waiting write the break ended declines).
    failed_ = true;
  }
  handed_ += used_;
  used_ = 0;
  last_handed_ = last;
}

// The way out needs no spare buffer: when none can be had, the thread
// finishes what it holds and the rest is written here.
void TextWriter::write_remaining() {
  try {
    write_buffer();
    return;
  } catch (const std::bad_alloc&) {
  }
  settle();
  background_.reset();
  write_buffer();
}

void TextWriter::put(char c) {
  if (c == '\n') {
    if (used_ + 2 > buffer_.size()) write_buffer();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    return;
  }
  if (used_ == buffer_.size()) write_buffer();
  buffer_[used_++] = c;
}

void TextWriter::write(std::string_view text) {
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    std::size_t run = lf ? static_cast<const char*>(lf) - text.data() : text.size();
    while (run > 0) {
      if (used_ == buffer_.size()) write_buffer();
      std::size_t room = buffer_.size() - used_;
      std::size_t n = run < room ? run : room;
      std::memcpy(buffer_.data() + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
      run -= n;
    }
    if (lf) {
      put('\n');
      text.remove_prefix(1);
    }
  }
}

char* TextWriter::reserve(std::size_t size) {
  if (used_ + size > buffer_.size()) write_buffer();
  return buffer_.data() + used_;
}

void TextWriter::commit(const char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.data());
}

bool TextWriter::flush() {
  write_remaining();
  settle();
  return !failed_;
}

bool TextWriter::roll_back_to(std::uint64_t mark) {
  if (mark >= handed_) {
    used_ = static_cast<std::size_t>(mark - handed_);
    return true;
  }
  // The thread is done with, so that nothing it still holds reaches the
  // file after the cut; the rest of the run writes here.
  watched_ = false;
  settle();
  background_.reset();
  used_ = 0;
  // Old content that could not be emptied is not this run's to cut. A
  // write error that left the file short of the mark stays (the cut never
  // lengthens it): the text before the mark is not all there. One after
  // the mark goes with the text taken back.
  if (emptying_error_ != 0) return false;
  if (!file_->cut(mark)) {
    failed_ = true;
    return false;
  }
  handed_ = mark;
  failed_ = false;
  return true;
}

bool TextWriter::take_back(std::uint64_t mark) {
  if (mark < handed_ && !background_ && !file_->regular()) return false;
  roll_back_to(mark);
  return true;
}

void TextWriter::write_last_line(std::string_view line) {
  const char last = used_ > 0 ? buffer_[used_ - 1] : last_handed_;
  if (last != '\n') put('\n');
  write(line);
  put('\n');
}

bool TextWriter::failed() {
  settle();
  return failed_;
}

bool TextWriter::watch_written(BackgroundWriter::WrittenBlock watcher) {
  if (!background_ || handed_ > 0 || closed_) return false;
  background_->watch(std::move(watcher));
  watched_ = true;
  return true;
}

bool TextWriter::close() {
  if (closed_) return !failed_;
  write_remaining();
  settle();
  background_.reset();
  closed_ = true;
  if (!file_->close()) failed_ = true;
  return !failed_;
}

}  // namespace calreg
