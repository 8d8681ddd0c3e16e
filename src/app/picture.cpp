// The picture file of one report. An earlier picture is replaced by
// removing it and creating the name anew, exclusively and never through a
// link, so a link planted at the name is removed, not followed. A file
// that holds a report, or the results file itself, is never touched.
#include "app/picture.h"

#include "app/report_guard.h"
#include "app/file_names.h"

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

// Clears the way for a new file of that name: false (after the warning)
// when the name must be left alone or cannot be cleared.
bool make_room(Host& host, const std::string& picture, const FileIdentity& results,
               const FileIdentity& report) {
  std::optional<FileIdentity> existing = host.regular_file_identity(picture);
  if (!existing) return true;
  if (*existing == results)
    return warn(host, printable_name(picture) + " is the results file: the picture is not written!");
  // A file read as a report (an earlier picture matched by "*.*", say) is
  // never replaced by its own picture.
  if (*existing == report)
    return warn(host, printable_name(picture) + " is the file just read: its picture is not written!");
  switch (examine_output(host, picture)) {
    case OutputContent::no_report: break;
    case OutputContent::report:
      return warn(host, printable_name(picture) + " is a report file: it is left untouched, "
                                  "the picture is not written!");
    case OutputContent::unreadable: return warn_error(host, picture);
  }
  if (!host.remove(picture)) return warn_error(host, picture);
  return true;
}

PlotHeading plot_heading(const AnalysisState& state, const std::string& report_name) {
  PlotHeading heading;
  heading.report_name = report_name;
  heading.batch = state.header.batch_name;
  heading.date = state.header.batch_date;
  heading.abs_precision = state.settings.abs_precision;
  heading.conc_precision = state.settings.conc_precision;
  return heading;
}

}  // namespace

std::string picture_name(Host& host, const std::string& output_name,
                         const std::string& report_name) {
  std::string base = report_name.substr(0, report_name.find_last_of('.'));
  std::string name = base + ".SVG";
  if (is_printer_name(output_name)) return qualify_path(host, name);
  std::size_t cut = output_name.find_last_of("\\/");
  return cut == std::string::npos ? name : output_name.substr(0, cut + 1) + name;
}

bool write_picture(Host& host, const AnalysisState& state, const PlotPoints& points,
                   const std::string& picture, const std::string& report_name,
                   const FileIdentity& results, const FileIdentity& report) {
  if (!make_room(host, picture, results, report)) return false;
  std::unique_ptr<File> file = host.create_new(picture);
  if (!file) return warn_error(host, picture);
  const FileIdentity written = file->identity();
  bool ok = write_plot(*file, points, state.fit, state.line_fitted, state.statistics,
                       plot_heading(state, report_name));
  ok = file->close() && ok;
  if (ok) return true;
  // No half-written picture is left, and only the file written is removed.
  int error = host.error_number();
  if (host.regular_file_identity(picture) == written) host.remove(picture);
  host.set_error_number(error);
  return warn_error(host, picture);
}

bool RunPictures::write(Host& host, const AnalysisState& state, const PlotPoints& points,
                        const FoundEntry& report) {
  if (points.standard_count() == 0) return true;
  const std::string picture = picture_name(host, output_name_, report.name);
  if (picture == last_picture_) {
    return warn(host, printable_name(picture) + " holds the picture of " +
                          printable_name(last_report_) + " from this run: the picture of " +
                          printable_name(report.name) + " is not written!");
  }
  if (!write_picture(host, state, points, picture, report.name, results_, report.identity))
    return false;
  last_picture_ = picture;
  last_report_ = report.name;
  host.write_console(ConsoleStream::output,
                     "\t" + std::string(12, ' ') + " ==> " + printable_name(picture) + "\n");
  return true;
}

}  // namespace calreg
