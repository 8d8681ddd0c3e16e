// What a run tells the outputs that cover the whole run (a machine-readable
// document, a review page) beyond the records of each report: the run
// begins, each report's source file, the run ends. They are told on every
// way a run ends, a fatal error and a break included, before the exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/records.h"
#include "reading/run_settings.h"

namespace calreg {

struct RunBegins {
  const std::vector<std::string>& arguments;  // as given, the program's name first
  const RunSettings& settings;
  std::string_view started;  // ISO 8601 with the UTC offset
  std::string_view user;
  std::string_view host_name;
  std::string_view working_directory;       // DOS form
  std::string_view working_directory_path;  // host path
  std::string_view results_name;            // DOS form, or the printer's name
  bool results_to_printer = false;
  std::string_view program_version;         // as the banner gives it
};

// A report's file as it was read: told after its report ends.
struct ReportSource {
  std::string_view name;  // DOS form
  std::string_view path;  // host path
  std::uint64_t size = 0;
  std::string_view modified;  // ISO 8601 with the UTC offset
  std::string_view sha256;    // lower-case hex of the bytes read
};

struct RunEnds {
  std::string_view finished;  // ISO 8601 with the UTC offset
  std::string_view results_name;
  std::string_view results_path;  // host path; empty for a printer
  // The results file as written; none for a printer or a file never made.
  std::optional<std::uint64_t> results_size;
  std::string_view results_sha256;
  int status = 0;           // the process's exit status
  std::string_view error;   // the fatal message, empty if none
  bool interrupted = false; // ended by a break
};

class RunReceiver : public ReportReceiver {
 public:
  virtual void run_begins(const RunBegins& record) = 0;
  virtual void report_source(const ReportSource& record) = 0;
  virtual void run_ends(const RunEnds& record) = 0;
};

}  // namespace calreg
