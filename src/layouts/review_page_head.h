// The head and foot of the review page, around the spooled summary rows
// and report sections.
#pragma once

#include <cstdint>
#include <string>

namespace calreg::review_page {

struct PageSettings;

// What the page says about the run that made it.
struct RunHead {
  std::string version;
  std::string started;
  std::string finished;
  std::string arguments;  // as given, between blanks
  int reports = 0;
  int failed = 0;
  int warned = 0;
  bool ended = false;  // the run's end was told
  int status = 0;
  std::string error;
  bool interrupted = false;
};

void append_page_head(std::string& out, const RunHead& head, const PageSettings& settings);
void append_summary_end(std::string& out, const RunHead& head);
void append_page_end(std::string& out);

}  // namespace calreg::review_page
