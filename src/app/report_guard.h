// The checks that keep a report from being emptied as the results file:
// an unquoted pattern expanded by the shell, the same name twice, a link
// or a second name for the same file.
#pragma once

#include <string>

#include "platform/host.h"

namespace calreg {

// What an existing file at an output name holds, as the reader would see
// it: a file in which it would find a report's section line, or that cannot
// be read to tell, is never to be emptied. An earlier results file is
// recognised by its beginning and not read further, and so is a picture
// of CALREG (`picture`, which holds no report either) and a JSON document
// of CALREG (`document`).
enum class OutputContent { no_report, report, unreadable, picture, document };
OutputContent examine_output(Host& host, const std::string& name);

// Ends the run, before anything is touched, when the output is a file in
// which the reader would find a report's section line, or a file that
// cannot be read to check. An earlier results file is recognised by its
// beginning and replaced without being read further. The message tells to
// quote patterns when the names may come from one the shell expanded.
void refuse_report_as_output(Host& host, const std::string& output_name,
                             bool names_may_be_expanded);

// Ends the run when a report named without wildcards is the results file
// itself (the same host file, under whatever name).
void refuse_report_as_results(Host& host, const std::string& report_pattern,
                              const std::string& output_name);

}  // namespace calreg
