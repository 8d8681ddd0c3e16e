// The report guard reads the existing output as the reader would read it,
// to the end if need be: what the reader would take for a report is never
// emptied, and neither is what cannot be read to tell.
#include "app/report_guard.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "app/file_names.h"
#include "console/fatal.h"
#include "layouts/json_document.h"
#include "layouts/long_table.h"
#include "layouts/plot.h"
#include "layouts/review_page.h"
#include "layouts/tabular.h"
#include "platform/dos_path.h"
#include "reading/normaliser.h"
#include "reading/placeholder.h"

namespace calreg {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kLineChars = 255;
constexpr std::string_view kSectionKey = "SAMPLE";

// What every results file begins with, tabular (after an optional form
// feed and the centring blanks) or comma-separated, or the long table's
// header row.
constexpr std::string_view kCsvHeading = "\"Standard\",\"Abs\",\"Conc\"\r\n";

bool begins_as_results(std::string_view start) {
  if (start.substr(0, kCsvHeading.size()) == kCsvHeading) return true;
  if (start.starts_with(kLongTableHeader) &&
      start.substr(kLongTableHeader.size()).starts_with("\r\n"))
    return true;
  if (!start.empty() && start[0] == '\f') start.remove_prefix(1);
  std::size_t text = start.find_first_not_of(' ');
  if (text == std::string_view::npos) return false;
  return start.substr(text, kResultsTitle.size()) == kResultsTitle;
}

// The lines the reader would see in the cleaned copy, byte by byte: CRs
// ignored, a line ended by its LF or cut at 255 characters (a placeholder
// counts as one), and its key tested with the placeholders left out.
class SectionLineFinder {
 public:
  // True once a line that begins with "SAMPLE" has ended among the bytes.
  bool take(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      char c = static_cast<char>(bytes[i]);
      if (c == '\r') continue;
      if (c != kPlaceholder && plain_ < kSectionKey.size()) start_[plain_++] = c;
      ++length_;
      if (c == '\n' || length_ == kLineChars) {
        if (line_is_section()) return true;
        length_ = 0;
        plain_ = 0;
      }
    }
    return false;
  }
  // The last line, which no LF ended.
  bool line_is_section() const {
    return plain_ == kSectionKey.size() &&
           std::memcmp(start_, kSectionKey.data(), kSectionKey.size()) == 0;
  }

 private:
  char start_[kSectionKey.size()] = {};
  std::size_t plain_ = 0;   // characters of start_ filled
  std::size_t length_ = 0;  // characters of the line so far
};

// Fills the buffer as far as the file goes; -1 on a read error.
long read_block(File& file, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    long got = file.read(buffer + filled, size - filled);
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<long>(filled);
}

[[noreturn]] void refuse_as_report(Host& host, const std::string& output_name,
                                   bool names_may_be_expanded) {
  std::string message = printable_name(output_name) + " is a report file: it is left untouched.";
  if (names_may_be_expanded)
    message += "\nQuote wildcard patterns (as in 'data/*.txt') so that CALREG, not the shell, "
               "expands them.";
  fatal_error(host, message);
}

}  // namespace

OutputContent examine_output(Host& host, const std::string& name) {
  if (is_printer_name(name)) return OutputContent::no_report;
  int error = host.error_number();
  // A missing name, a device or a FIFO holds no report to keep.
  bool regular = host.regular_file_identity(name).has_value();
  host.set_error_number(error);
  if (!regular) return OutputContent::no_report;

  std::unique_ptr<File> file = host.open_read(name);
  if (!file) return OutputContent::unreadable;
  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlockBytes);
  std::unique_ptr<unsigned char[]> cleaned =
      std::make_unique_for_overwrite<unsigned char[]>(ReportCleaner::room_for(kBlockBytes));
  ReportCleaner cleaner;
  SectionLineFinder finder;
  for (bool first = true;; first = false) {
    long got = read_block(*file, block.get(), kBlockBytes);
    if (got < 0) return OutputContent::unreadable;
    if (got == 0) break;
    std::size_t size = static_cast<std::size_t>(got);
    std::string_view start(block.get(), size);
    if (first && start.starts_with(kPictureOpening)) {
      file->close();
      host.set_error_number(error);
      return OutputContent::picture;
    }
    if (first && start.starts_with(kDocumentOpening)) {
      file->close();
      host.set_error_number(error);
      return OutputContent::document;
    }
    // An earlier results file or review page holds no report.
    if (first && (begins_as_results(start) || start.starts_with(kReviewPageOpening))) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
    std::size_t kept = cleaner.clean(bytes, size, cleaned.get());
    if (finder.take(cleaned.get(), kept)) return OutputContent::report;
    if (size < kBlockBytes) break;
  }
  file->close();
  std::size_t rest = cleaner.finish(cleaned.get());
  if (finder.take(cleaned.get(), rest) || finder.line_is_section()) return OutputContent::report;
  host.set_error_number(error);
  return OutputContent::no_report;
}

void refuse_report_as_output(Host& host, const std::string& output_name,
                             bool names_may_be_expanded) {
  switch (examine_output(host, output_name)) {
    case OutputContent::no_report:
    case OutputContent::picture:
    case OutputContent::document: return;
    case OutputContent::report: refuse_as_report(host, output_name, names_may_be_expanded);
    case OutputContent::unreadable: fatal_file_error(host, output_name);
  }
}

void refuse_report_as_results(Host& host, const std::string& report_pattern,
                              const std::string& output_name) {
  if (has_wildcard(report_pattern) || is_printer_name(output_name)) return;
  int error = host.error_number();
  std::optional<FileIdentity> report = host.regular_file_identity(report_pattern);
  std::optional<FileIdentity> results;
  if (report) results = host.regular_file_identity(output_name);
  host.set_error_number(error);
  if (report && results && *report == *results)
    fatal_error(host,
                printable_name(report_pattern) + " is both the report and the results file.");
}

}  // namespace calreg
