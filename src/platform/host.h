// The host interface: everything CALREG needs from the operating system,
// in DOS terms. File names are DOS-form names (drive, "\" or "/"
// separators, any case); the host resolves them. Every operation that fails
// leaves its error number (POSIX errno values) for error_number() and
// error_text(). Every file and console operation first checks for a user's
// break and throws UserBreak when one is pending.
//
// PosixHost is the real implementation; tests use one over temporary
// directories with a captured console and a fixed clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"

namespace calreg {

// Which host file a name reached: device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What the host tells of an open file beyond its bytes: for a record of
// which file was read.
struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// An open file. Reads and writes are raw bytes; text-mode translation is
// done above, in text_streams.
class File {
 public:
  virtual ~File() = default;
  // Bytes read (0 at the end of the file), or -1 on an error.
  virtual long read(void* buffer, std::size_t size) = 0;
  // Writes all bytes; false on an error (a full disk among them).
  virtual bool write(const void* data, std::size_t size) = 0;
  // The same without the break check: the exit path's last flush.
  virtual bool write_at_exit(const void* data, std::size_t size) = 0;
  virtual bool rewind() = 0;
  // Cuts the file to `size` bytes and puts the position there: 0 empties
  // it for new content. Never makes it longer: false when it holds fewer
  // bytes, and false on an error.
  virtual bool cut(std::uint64_t size) = 0;
  bool empty() { return cut(0); }
  // Whether the file is a regular one, which a thread may read and write
  // (read_detached, write_detached, read_at): nothing there waits but the
  // disk.
  virtual bool regular() const { return false; }
  // Reads from a thread: no break check, no exception, the host's error
  // number untouched. Bytes read, 0 at the end, -1 with `error` set.
  virtual long read_detached(void* buffer, std::size_t size, int& error);
  // Reads at `offset` without moving the position that reads and writes
  // use; otherwise as read().
  virtual long read_at(void* buffer, std::size_t size, std::uint64_t offset);
  // Whether a writer thread may write this file (write_detached): a
  // regular file, whose writes wait for nothing but the disk.
  virtual bool writes_detached() const { return false; }
  // Lets a writer thread write this file from now on, when it is a
  // regular one (without the results file's write-back hints): whether it
  // now may. Before the first write.
  virtual bool detach_writes() { return writes_detached(); }
  // Writes all bytes from a writer thread: no break check, no exception,
  // the host's error number untouched. 0 or the error number.
  virtual int write_detached(const void* data, std::size_t size);
  // Makes a detached write's error the host's error number; called on the
  // thread that owns the host, once the error is known there.
  virtual void note_detached_error(int error) { (void)error; }
  // Empties the old content of a file that create() claimed, if it has
  // any: 0 or the error number, from any thread (no break check, no
  // exception, the host's error number untouched). A file never emptied
  // this way is emptied before its first write; one never written keeps
  // its old content. Once the emptying failed, every write fails with its
  // error and the old content stays whole.
  virtual int empty_claimed() { return 0; }
  // Whether create() made this file, rather than opening one that was
  // there before it.
  virtual bool created() const { return false; }
  // Appends what `source` holds from its position on, at this file's
  // position; both positions end past the bytes copied. True when all of
  // them went through; false with the host's error number. The host may
  // copy in the kernel; this one reads and writes.
  virtual bool append_from(File& source);
  // Closes the file; false when that fails. Safe to call twice.
  virtual bool close() = 0;
  virtual FileIdentity identity() const = 0;
  // Size and modification time of the open file; none when the host
  // cannot tell.
  virtual std::optional<FileFacts> facts() const { return std::nullopt; }
};

enum class SearchAttributes {
  plain_files,            // neither hidden nor system files nor directories
  files_and_directories,  // plain files and subdirectories
};

struct FoundEntry {
  std::string name;  // upper case, as DOS would show it
  bool is_directory = false;
  FileIdentity identity;
  // False for a host name that no DOS name can stand for (it holds a "\"):
  // `name` is then the host name as it is, for a warning.
  bool nameable = true;
};

// One directory search: everything it needs to go on lives here, so that
// other file operations between two calls cannot disturb it. Entries come
// in byte order of their names, a bounded batch at a time: a directory of
// any size is searched in the same memory.
struct SearchRecord {
  std::vector<FoundEntry> entries;  // the current batch
  std::size_t next = 0;             // the next entry of the batch to deliver
  FoundEntry current;  // the entry the last successful call delivered

  // Where the next batch comes from.
  std::string directory;  // the host directory searched
  std::string mask;       // the wildcard pattern
  SearchAttributes attributes = SearchAttributes::plain_files;
  std::string last_name;  // the last name the batches went up to
  bool exhausted = true;  // no name lies beyond the current batch
  int error = 0;  // a batch could not be read: the search ended on an error
};

// What the attribute query says about a name.
enum class NameStatus {
  exists,         // a file or a directory of that name exists
  file_missing,   // its directory exists, the name does not (DOS error 2)
  path_missing,   // its directory is missing or no directory (DOS error 3)
};

// Broken-down local time, as the clock gives it.
struct LocalTime {
  int year = 1970;   // full year
  int month = 1;     // 1 to 12
  int day = 1;       // 1 to 31
  int weekday = 4;   // 0 Sunday to 6 Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset = 0;  // seconds east of UTC
};

// The three fields of the country record CALREG uses, or a failed query.
struct CountryQuery {
  bool ok = false;
  int date_order = 0;       // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char time_separator = 0;  // 0 for none
  int time_format = 0;      // 1 for the 24-hour clock
  int error_number = 0;     // when !ok
};

enum class ConsoleStream { output, error };

class Host {
 public:
  virtual ~Host() = default;

  // Names.
  virtual const DriveContext& drives() const = 0;

  // Files. Null on failure.
  virtual std::unique_ptr<File> open_read(std::string_view name) = 0;
  // Creates the file or empties an existing one, for writing. Printer
  // names (LPT1, LPT2, LPT3, PRN) open the printer device. A regular file
  // is locked for as long as it is open, before it is emptied: EWOULDBLOCK
  // when another run holds it. Once locked, the name must still reach it;
  // else it is opened again, and a name that keeps changing counts as held
  // by another run. An existing file without any write bit is
  // refused (EACCES), whoever asks. Emptying the old content can take a
  // long time: it is left to File::empty_claimed, which another thread may
  // call.
  virtual std::unique_ptr<File> create(std::string_view name) = 0;
  // Creates a new file exclusively: fails when the name exists, never
  // follows a symbolic link, mode 0600. Open for reading too, so that what
  // was written can be read back through it (after rewind).
  virtual std::unique_ptr<File> create_new(std::string_view name) = 0;
  // The same with mode 0666 masked by the umask, as create() gives a new
  // results file: a file others are meant to read.
  virtual std::unique_ptr<File> create_new_shared(std::string_view name) = 0;
  // Gives the file `from` the name `to` in the same file system. With
  // `replace` false it fails (EEXIST) when anything is at `to`, a dangling
  // link included; with true it replaces what is there, a link itself and
  // never its target.
  virtual bool rename_file(std::string_view from, std::string_view to, bool replace) = 0;
  virtual bool remove(std::string_view name) = 0;
  // Removes the regular file that `name` reaches through links, as create
  // reached it, but only while it is still the file `expected`; the link
  // itself stays.
  virtual bool remove_reached(std::string_view name, const FileIdentity& expected) = 0;
  virtual NameStatus query_name(std::string_view name) = 0;
  // The identity of the regular file a name reaches, if it is one.
  virtual std::optional<FileIdentity> regular_file_identity(std::string_view name) = 0;

  // Directory search over a pattern with wildcards in its last component.
  virtual bool find_first(std::string_view pattern, SearchAttributes attributes,
                          SearchRecord& record) = 0;
  // The next entry; false (ENOENT) when there is none, or false with
  // record.error set when the next batch could not be read.
  virtual bool find_next(SearchRecord& record);

  // The error number of the last failed operation and its text.
  virtual int error_number() const = 0;
  virtual void set_error_number(int error) = 0;
  virtual std::string error_text(int error) const = 0;

  virtual std::optional<std::string> environment(const char* variable) const = 0;
  virtual LocalTime local_time() = 0;
  // The local time of a moment in seconds since 1970-01-01 UTC.
  virtual LocalTime local_time_at(std::int64_t seconds);
  virtual CountryQuery query_country() = 0;

  // Console. A stream whose write fails is written no more; the run goes
  // on, and the error number stays the run's.
  virtual void write_console(ConsoleStream stream, std::string_view text) = 0;
  // Whether every write to the stream so far went through: for output that
  // is the whole job, such as --help and --version.
  virtual bool console_written(ConsoleStream) const { return true; }
  virtual int screen_width() = 0;           // columns; 80 without a terminal
  virtual bool console_is_utf8() = 0;
  virtual bool output_is_terminal() = 0;
  // Whether the DOS form of the current directory names another host
  // directory (one beside it that differs only in case): names in the
  // current directory then mean that one.
  virtual bool current_directory_named_elsewhere() const { return false; }
  // From here on the output stream's lines go to the error stream: the
  // standard output then holds one document alone (open_standard_output).
  virtual void send_output_to_error() {}
  // The standard output as a file of its own, for a document written
  // there; null with the error number when it cannot be had.
  virtual std::unique_ptr<File> open_standard_output();

  // Who runs the program, and where: for a record of the run. Empty when
  // the host cannot tell.
  virtual std::string user_name() { return {}; }
  virtual std::string host_name() { return {}; }
  // The host path of drive C:'s current directory.
  virtual std::string current_directory_path() { return {}; }
  // The host path a DOS-form name resolves to; empty when it resolves to
  // none.
  virtual std::string resolved_path(std::string_view name) {
    (void)name;
    return {};
  }
  // Whether the name itself is a symbolic link (dangling or not).
  virtual bool is_symbolic_link(std::string_view name) {
    (void)name;
    return false;
  }

  // Break checking: start sends the break signals to the handler that
  // records them (a signal ignored at start stays ignored); restore puts
  // the previous dispositions back.
  virtual void start_break_checking() = 0;
  virtual void restore_break_checking() = 0;

  // User break: the handler only records it; operations check it.
  virtual bool break_pending() const = 0;
  // Called once the break is being acted on, so that the exit path's own
  // console output goes through.
  virtual void acknowledge_break() = 0;
  void check_break() const;  // throws UserBreak when one is pending
};

}  // namespace calreg
