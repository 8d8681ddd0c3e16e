// The runtime's text mode over a File. Reading drops every CR and stops at
// Ctrl-Z; lines end with their LF, which stays in the text. Writing turns
// every LF into CR LF. Both buffer in large blocks, so memory stays the
// same whatever the size of the file. A file that a writer thread may
// write gets one: the text is then made while earlier blocks are written,
// and while the file's old content is emptied. That content goes only
// once new text reaches the file, or when asked: a writer that writes
// nothing leaves the file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/background_writer.h"
#include "platform/host.h"

namespace calreg {

// The size of the blocks both read and write.
inline constexpr std::size_t kTextBlockSize = 64 * 1024;

class TextReader {
 public:
  explicit TextReader(File& file);

  // Reads the next line, at most `max_chars` characters (fgets with a
  // buffer of max_chars + 1): the characters up to and including the next
  // LF, or max_chars of them when the line is longer. Returns false at the
  // end of the text (or after a read error) when nothing was read. The
  // line stays valid until the next call.
  bool read_line(std::string_view& line, std::size_t max_chars);

  // Back to the start of the file, with the error state cleared.
  bool rewind();

  // A read error ended the text early.
  bool failed() const { return failed_; }

  // Whether a CR was dropped so far.
  bool dropped_cr() const { return dropped_cr_; }

 private:
  bool fill();
  bool take_whole_line(std::string_view& line, std::size_t max_chars);

  File& file_;
  std::unique_ptr<char[]> buffer_;  // raw bytes from the file, not zeroed first
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::vector<char> line_;  // the current line, CRs dropped
  bool at_end_ = false;
  bool failed_ = false;
  bool dropped_cr_ = false;
};

class TextWriter {
 public:
  // Leaves the file's old content for the first write to empty: on the
  // writer thread, or here when the file gets none. A writer thread has
  // `in_flight` blocks at most.
  explicit TextWriter(std::unique_ptr<File> file,
                      std::size_t in_flight = BackgroundWriter::kBuffersInFlight);
  // The exit path: whatever is buffered is written, then the file closed.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void write(std::string_view text);
  void put(char c);

  // For the hot path of a long results file: room for `size` bytes (at
  // most kTextBlockSize) straight in the buffer, to be filled with text
  // whose line ends are already CR LF; commit() takes the bytes up to `end`.
  char* reserve(std::size_t size);
  void commit(const char* end);
  // Writes out the buffer; false when this or any earlier write failed.
  bool flush();
  // Flushes and closes; false when anything failed. Idempotent.
  bool close();
  // Empties the old content now, whether or not text follows.
  void discard_old_content();
  // Whether a write so far failed, once every block handed to the writer
  // thread is written.
  bool failed();
  // Why writing failed when the old content could not be emptied (then
  // nothing at all was written): its error number, else 0. Known at once
  // when emptied here, otherwise once failed, flush or close has waited
  // for the writer thread.
  int emptying_error() const { return emptying_error_; }

  // Where the text stands: a mark to roll back to.
  std::uint64_t mark() const { return handed_ + used_; }
  // Whether roll_back_to can take back text already handed to the file: a
  // regular file, written by the writer thread.
  bool can_roll_back() const { return background_ != nullptr; }
  // Takes back everything after `mark`, as if it had never been written;
  // text still buffered is just dropped. A write error after the mark goes
  // with it. False when the file cannot be cut back, or holds less than
  // the mark after a write error: it then counts as failed, and is never
  // made longer than what reached it.
  bool roll_back_to(std::uint64_t mark);
  // The same where the file allows it. False, with nothing changed, when
  // some of that text already went to a file that cannot be cut back (a
  // pipe, a printer).
  bool take_back(std::uint64_t mark);
  // Writes `line` as a line of its own after the text so far.
  void write_last_line(std::string_view line);
  File* file() { return file_.get(); }

  // Has `watcher` told of every block as the writer thread writes it, so
  // that the file's digest is taken on that thread, not read back: false
  // when there is no such thread or text was handed over already.
  bool watch_written(BackgroundWriter::WrittenBlock watcher);
  // Once closed: whether the watcher saw every byte the file holds, in
  // order (no write here, no cut, no failure).
  bool watched_whole() const { return watched_ && closed_ && !failed_; }

 private:
  void write_buffer();
  void write_remaining();
  // Waits for the writer thread and takes over its error.
  void settle();
  // Empties the old content here, if nothing did yet; false when that
  // failed (the writer has then failed).
  bool emptied_here();

  std::unique_ptr<File> file_;
  std::unique_ptr<BackgroundWriter> background_;  // none: written here
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;  // bytes written or handed to the writer thread
  char last_handed_ = '\n';   // the last of them; none yet counts as a line end
  bool failed_ = false;
  int emptying_error_ = 0;
  bool emptying_asked_ = false;  // of the thread, or done here
  bool closed_ = false;
  bool watched_ = false;  // every byte so far went past the watcher
};

}  // namespace calreg
