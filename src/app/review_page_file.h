// The review page's file (--html): its name, beside the results file
// with the extension .HTML unless --html=FILE names it, and the page
// written whole or not at all. It is written under a temporary name in its
// directory, beside the two spools it is put together from, and renamed
// once complete; a link at its name is replaced, never followed, and a
// report or the results file at its name ends the run before anything is
// read.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/review_page.h"
#include "platform/host.h"
#include "reading/run_settings.h"

namespace calreg {

// The page's name: --html=FILE as given; else the results file's with
// .HTML, or CALREG.HTML in the current directory for a printer.
std::string review_page_name(Host& host, const RunSettings& settings,
                             const std::string& output_name);

// Ends the run, before the results file is touched, when the page's name
// reaches the results file or a report (or a file that cannot be read to
// tell).
void refuse_review_page_name(Host& host, const std::string& name, const std::string& output_name);

class ReviewPageFile {
 public:
  // Opens the temporary files; ends the run when they cannot be made.
  ReviewPageFile(Host& host, std::string name);
  ~ReviewPageFile();
  ReviewPageFile(const ReviewPageFile&) = delete;
  ReviewPageFile& operator=(const ReviewPageFile&) = delete;

  ReviewPage& receiver() { return *page_; }

  // Once the run's end is told: the page closed and given its name, and a
  // console line names it. False after a warning when it is not written.
  // A run that found no report leaves the name as it was (`found` false).
  // Only the first call counts.
  bool finish(bool found = true);

 private:
  bool complete();
  void remove_temporaries();

  Host& host_;
  std::string name_;
  std::string page_name_;
  std::string sections_name_;
  std::string rows_name_;
  std::unique_ptr<File> page_file_;
  std::unique_ptr<File> sections_file_;
  std::unique_ptr<File> rows_file_;
  std::unique_ptr<ReviewPage> page_;
  bool ended_ = false;
  bool written_ = false;
};

}  // namespace calreg
