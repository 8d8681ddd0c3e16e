// With --plot, the picture of each report: its name beside the results
// file, and the file written without ever replacing a report or writing
// through a link.
#pragma once

#include <string>

#include "platform/host.h"
#include "report/analysis_state.h"
#include "report/plot.h"

namespace calreg {

// The report's name with the extension .SVG, in the results file's
// directory, or in the current directory when the results go to a
// printer.
std::string picture_name(Host& host, const std::string& output_name,
                         const std::string& report_name);

// Writes the picture of the report just analysed. A picture that cannot
// be written gives a warning with the file's name and the reason, and
// false; the run goes on.
bool write_picture(Host& host, const AnalysisState& state, const PlotPoints& points,
                   const std::string& picture, const std::string& report_name,
                   const FileIdentity& results, const FileIdentity& report);

// The pictures of one run. A file in which no calibration line was found
// (an earlier results file or picture that "*.*" matched, say) holds
// nothing to draw and gets no picture. Two reports with the same name
// before the extension (PB1003.TXT and PB1003.DAT) come one after the
// other in the search and would give the same picture: the second is not
// written over the first, so that no picture of this run is lost
// unnoticed.
class RunPictures {
 public:
  RunPictures(const std::string& output_name, const FileIdentity& results)
      : output_name_(output_name), results_(results) {}

  // The picture of the report just analysed; a line names it once it is
  // written. False after a warning when it could not be written.
  bool write(Host& host, const AnalysisState& state, const PlotPoints& points,
             const FoundEntry& report);

 private:
  const std::string& output_name_;
  FileIdentity results_;
  std::string last_picture_;
  std::string last_report_;
};

}  // namespace calreg
