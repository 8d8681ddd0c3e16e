// An output file that appears whole or not at all: written under a
// temporary name in the directory of its name (a name the search never
// reads as a report), and given its name only once it is complete and
// closed. What may stand at the name is the caller's to decide (see
// name_holder); the rename never follows a link there.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace calreg {

// What stands at an output's name, looked at without following a link.
enum class NameHolder {
  nothing,       // the name is free
  link,          // a symbolic link, dangling or not
  regular_file,  // a regular file
  other,         // a directory, a device, a FIFO, a socket
};
NameHolder name_holder(Host& host, const std::string& name);

class WholeFile {
 public:
  // `name` as the host's calls take it: a DOS-form name or a host path.
  WholeFile(Host& host, std::string name);
  // A file neither committed nor abandoned is abandoned, without a word.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Creates the temporary file: new, never through a link, mode 0666 as
  // the umask leaves it. False with the host's error number when no free
  // temporary name could be made.
  bool open();
  // The open temporary file (after a successful open()).
  File& file() { return *file_; }
  // Hands the open file over to a writer that owns it (a TextWriter),
  // which must have closed it before commit().
  std::unique_ptr<File> hand_over() { return std::move(file_); }
  FileIdentity identity() const { return identity_; }
  const std::string& name() const { return name_; }

  // Closes the file (if still held) and gives it its name. With `replace` whatever is at
  // the name is replaced (a link itself, never its target); without, the
  // rename fails when anything is there. False with the host's error
  // number; the temporary file is then gone.
  bool commit(bool replace);
  // Closes and removes the temporary file, keeping the host's error
  // number; a break pending is acted on (UserBreak) once it is gone.
  void abandon();

 private:
  Host& host_;
  std::string name_;
  std::string temporary_;
  std::unique_ptr<File> file_;
  FileIdentity identity_;
};

}  // namespace calreg
