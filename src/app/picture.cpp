// The picture file of one report. It is written under a temporary name in
// the picture's directory (a name the search never reads as a report) and
// renamed to the picture's name once closed. A free name is taken only
// while it is still free; an earlier picture of CALREG, known by its
// opening lines, is replaced, a link at the name then itself and never its
// target. Anything else at the name stays as it is.
#include "app/picture.h"

#include "app/file_names.h"
#include "app/report_guard.h"
#include "app/whole_file.h"

namespace calreg {

namespace {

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
    case OutputContent::no_report:
    case OutputContent::document: warn_left(host, picture, "not a picture of CALREG"); break;
    case OutputContent::unreadable: warn_error(host, picture); break;
  }
  return Room::refused;
}

// Writes the picture under a temporary name and gives it the picture's
// name: the file's identity, or nothing after a warning. No temporary
// file is left, however the writing ends.
std::optional<FileIdentity> write_picture(Host& host, const PictureLayout& layout,
                                          const std::string& picture,
                                          const std::string& report_name, Room room) {
  WholeFile whole(host, picture);
  if (!whole.open()) {
    warn_error(host, picture);
    return std::nullopt;
  }
  const FileIdentity written = whole.identity();
  bool ok = false;
  try {
    ok = layout.write(whole.file(), report_name);
  } catch (...) {
    whole.abandon();
    throw;
  }
  if (ok && whole.commit(room == Room::replace)) return written;
  whole.abandon();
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
