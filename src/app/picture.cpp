// The picture file of one report. It is written under a temporary name in
// the picture's directory (a name the search never reads as a report) and
// renamed to the picture's name once closed. A free name is taken only
// while it is still free; an earlier picture of CALREG, known by its
// opening lines, is replaced, a link at the name then itself and never its
// target. Anything else at the name stays as it is.
#include "app/picture.h"

#include <cerrno>

#include "app/file_names.h"
#include "app/report_guard.h"
#include "reading/normaliser.h"

namespace calreg {

namespace {

// Numbers tried for the temporary name before giving up.
constexpr unsigned kTemporaryTries = 100;

bool warn(Host& host, const std::string& text) {
  host.write_console(ConsoleStream::error, "\a\t   >>> WARNING: " + text + "\n");
  return false;
}

bool warn_error(Host& host, const std::string& picture) {
  return warn(host, "Cannot write the picture " + printable_name(picture) + ": " +
                        host.error_text(host.error_number()) + "!");
}

bool warn_left(Host& host, const std::string& picture, const std::string& what) {
  return warn(host, printable_name(picture) + " is " + what +
                        ": it is left untouched, the picture is not written!");
}

// What the picture may do to the name it is to take.
enum class Room {
  take_if_free,  // nothing that could be replaced is there
  replace,       // an earlier picture of CALREG
  refused,       // anything else: warned about
};

// `existing` is the regular file the name reaches, if any.
Room room_for(Host& host, const std::string& picture, const std::optional<FileIdentity>& existing,
              const FileIdentity& results, const FileIdentity& report) {
  // A directory, a device or a dangling link: the rename refuses it.
  if (!existing) return Room::take_if_free;
  if (*existing == results) {
    warn(host, printable_name(picture) + " is the results file: the picture is not written!");
    return Room::refused;
  }
  // A file read as a report (an earlier picture matched by "*.*", say) is
  // never replaced by its own picture.
  if (*existing == report) {
    warn(host, printable_name(picture) + " is the file just read: its picture is not written!");
    return Room::refused;
  }
  switch (examine_output(host, picture)) {
    case OutputContent::picture: return Room::replace;
    case OutputContent::report: warn_left(host, picture, "a report file"); break;
    case OutputContent::no_report: warn_left(host, picture, "not a picture of CALREG"); break;
    case OutputContent::unreadable: warn_error(host, picture); break;
  }
  return Room::refused;
}

std::string directory_of(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) return path.substr(0, cut + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

// A new file under the first free temporary name of the directory, which
// `name` then holds; null with the host's error number when none is made.
std::unique_ptr<File> create_temporary(Host& host, const std::string& directory,
                                       std::string& name) {
  for (unsigned number = 0; number < kTemporaryTries; ++number) {
    name = temporary_copy_name(directory, number);
    std::unique_ptr<File> file = host.create_new_shared(name);
    if (file) return file;
    int error = host.error_number();
    if (error != EEXIST && error != ELOOP) return nullptr;
  }
  return nullptr;
}

// Writes the picture under a temporary name and gives it the picture's
// name: the file's identity, or nothing after a warning. No temporary
// file is left, however the writing ends.
std::optional<FileIdentity> write_picture(Host& host, const PictureLayout& layout,
                                          const std::string& picture,
                                          const std::string& report_name, Room room) {
  std::string temporary;
  std::unique_ptr<File> file = create_temporary(host, directory_of(picture), temporary);
  if (!file) {
    warn_error(host, picture);
    return std::nullopt;
  }
  const FileIdentity written = file->identity();
  bool ok = false;
  try {
    ok = layout.write(*file, report_name);
    ok = file->close() && ok;
    ok = ok && host.rename_file(temporary, picture, room == Room::replace);
  } catch (...) {
    file.reset();
    remove_copy(host, temporary);
    throw;
  }
  if (ok) return written;
  int error = host.error_number();
  file.reset();
  remove_copy(host, temporary);
  host.set_error_number(error);
  warn_error(host, picture);
  return std::nullopt;
}

}  // namespace

std::string picture_name(Host& host, const std::string& output_name,
                         const std::string& report_name) {
  std::string name = split_path(report_name).name + ".SVG";
  if (is_printer_name(output_name)) return qualify_path(host, name);
  return directory_of(output_name) + name;
}

std::string RunPictures::earlier_report(const std::string& picture,
                                        const std::optional<FileIdentity>& existing) const {
  if (auto named = report_of_name_.find(picture); named != report_of_name_.end())
    return named->second;
  if (existing) {
    if (auto reached = report_of_file_.find(key(*existing)); reached != report_of_file_.end())
      return reached->second;
  }
  return {};
}

bool RunPictures::write(Host& host, const PictureLayout& layout, const FoundEntry& report) {
  if (!layout.has_points()) return true;
  const std::string picture = picture_name(host, output_name_, report.name);
  int error = host.error_number();
  std::optional<FileIdentity> existing = host.regular_file_identity(picture);
  host.set_error_number(error);
  if (std::string earlier = earlier_report(picture, existing); !earlier.empty()) {
    return warn(host, printable_name(picture) + " is already the picture of " +
                          printable_name(earlier) + ": no picture for " +
                          printable_name(report.name) + "!");
  }
  Room room = room_for(host, picture, existing, results_, report.identity);
  if (room == Room::refused) return false;
  std::optional<FileIdentity> written =
      write_picture(host, layout, picture, report.name, room);
  if (!written) return false;
  report_of_name_.emplace(picture, report.name);
  report_of_file_.emplace(key(*written), report.name);
  host.write_console(ConsoleStream::output,
                     "\t" + std::string(12, ' ') + " ==> " + printable_name(picture) + "\n");
  return true;
}

}  // namespace calreg
