// With --json, the run's JSON document as a file: its name (beside the
// results file, after it, with .JSON; or as --json=FILE gives it; "-" the
// standard output), what may stand at that name, and the file written
// whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "app/whole_file.h"
#include "layouts/json_document.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/run_settings.h"

namespace calreg {

// The results file's name part with .JSON, in its directory; CALREG.JSON
// in the current directory for a printer.
std::string json_document_name(Host& host, const std::string& output_name);

// With --json=-, the console's output lines go to the error stream, so
// that the standard output holds the document alone. Before anything is
// written to the console.
void route_console_for_json(Host& host, const RunSettings& settings);

class JsonOutput {
 public:
  // Checks the name and opens the document's file, before the results
  // file is touched: a report, the results file, or anything at the name
  // but a link or an earlier document of CALREG is left untouched, and
  // the run ends through the fatal routines; so it does when the file
  // cannot be made.
  JsonOutput(Host& host, const RunSettings& settings, const std::string& output_name);

  JsonDocument& document() { return *document_; }

  // Once the run's end is told: the document given its name (or closed,
  // on the standard output). False after a warning when it could not be
  // written; no part of it is then left. A run that found no report leaves
  // the results file as it was, and so the document that describes it:
  // with `found` false nothing is renamed (the standard output still gets
  // the document).
  bool finish(bool found = true);

 private:
  Host& host_;
  std::string name_;
  std::string results_name_;
  class StandardOutputFile;

  bool to_standard_output_ = false;
  StandardOutputFile* standard_output_ = nullptr;  // owned by text_
  std::unique_ptr<WholeFile> whole_;
  std::unique_ptr<TextWriter> text_;
  std::unique_ptr<JsonDocument> document_;
};

}  // namespace calreg
