// Random argument vectors through the command line and the completion of
// both names, on the test host (a few files and directories to complete
// against). The input's NUL bytes separate the arguments. Checked: the
// run either ends through ProcessExit (usage, version, a fatal message
// with status 1) or gives names that fit 79 characters, an output name
// that is no pattern (or one the host refuses to create), and settings
// in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_names.h"
#include "platform/process_exit.h"
#include "support/fake_host.h"

namespace {

using calreg::testing::FakeHost;

// What the failed check was looking at.
std::string g_pattern;
std::string g_output;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\npattern [%s]\noutput [%s]\n", what,
               g_pattern.c_str(), g_output.c_str());
  std::abort();
}

FakeHost& host() {
  static FakeHost* shared = [] {
    auto* h = new FakeHost;
    h->write_file(h->c_path("WORK/B7.TXT"), "SAMPLE\n");
    h->make_directory(h->c_path("WORK/DATA/SUB"));
    h->write_file(h->c_path("WORK/DATA/X.TXT"), "");
    h->make_directory(h->d_path("LONGDIRECTORYNAME/ANOTHERLONGNAME"));
    return h;
  }();
  return *shared;
}

std::vector<std::string> arguments_from(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"calreg"};
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() < 9; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty() && arguments.size() < 9) arguments.push_back(current);
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeHost& h = host();
  const std::vector<std::string> arguments = arguments_from(data, size);
  calreg::RunSettings settings;
  std::string report_pattern;
  std::string output_name;
  int result = -1;
  try {
    result = calreg::parse_command_line(h, arguments, settings, report_pattern, output_name);
  } catch (const calreg::ProcessExit& exit) {
    check(exit.status == 0 || exit.status == 1, "exit status 0 or 1");
    check(exit.status == 1 || !h.out.empty(), "status 0 only for --help and --version");
    check(!h.out.empty() || !h.err.empty(), "an ended run says why");
    result = -2;
  }
  g_pattern = report_pattern;
  g_output = output_name;
  if (result == 0) check(!h.err.empty(), "a missing name is reported");
  if (result == 1) {
    check(report_pattern.size() <= 79, "report pattern fits 79 characters");
    check(output_name.size() <= 79, "output name fits 79 characters");
    check(!report_pattern.empty() && !output_name.empty(), "both names made");
    // Completion may still make a pattern of the output (a directory, or a
    // name that is a drive alone): it must then never be created.
    if (output_name.find_first_of("*?") != std::string::npos)
      check(h.create(output_name) == nullptr, "an output with a wildcard is never created");
    check(settings.page_length >= 25, "page length at least 25");
    check(settings.abs_precision >= 1 && settings.conc_precision >= 1, "precisions set");
    check(settings.csv_output <= 1 && settings.paginate <= 1, "flags are 0 or 1");
    if (calreg::is_printer_name(output_name)) check(settings.paginate == 1, "printer paginates");
  }
  h.out.clear();
  h.err.clear();
  return 0;
}
