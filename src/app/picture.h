// With --plot, the picture of each report: its name beside the results
// file, cut to eight-plus-three as the results name is, and the file
// written under a temporary name and renamed once complete, so that
// nobody sees half a picture. Only an earlier picture of CALREG is ever
// replaced, never a report, another file or a picture of this run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "layouts/picture.h"
#include "platform/host.h"

namespace calreg {

// The report's name part, cut to eight characters as a results name
// derived from it is, with the extension .SVG, in the results file's
// directory, or in the current directory when the results go to a
// printer.
std::string picture_name(Host& host, const std::string& output_name,
                         const std::string& report_name);

// The pictures of one run. A file in which no calibration line was found
// (an earlier results file or picture that "*.*" matched, say) holds
// nothing to draw and gets no picture. Every picture written is
// remembered: a later report whose picture would take the same name (such
// as CU.BAK and CU.TXT) gets none, with a warning, so that no picture of
// this run is lost unnoticed, and the search passes over them.
class RunPictures {
 public:
  RunPictures(const std::string& output_name, const FileIdentity& results)
      : output_name_(output_name), results_(results) {}

  // The picture of the report just analysed; a line names it once it is
  // written. False after a warning when it is not written.
  bool write(Host& host, const PictureLayout& picture, const FoundEntry& report);

  // Whether `file` is a picture this run wrote.
  bool wrote(const FileIdentity& file) const { return report_of_file_.contains(key(file)); }

 private:
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;
  static FileKey key(const FileIdentity& file) { return {file.device, file.inode}; }
  // The report whose picture this run wrote at `picture`, or reached as
  // the file `existing`; empty when none.
  std::string earlier_report(const std::string& picture,
                             const std::optional<FileIdentity>& existing) const;

  const std::string& output_name_;
  FileIdentity results_;
  std::map<std::string, std::string> report_of_name_;  // picture name -> report
  std::map<FileKey, std::string> report_of_file_;      // picture file -> report
};

}  // namespace calreg
