#include "app/batch.h"

#include <vector>

#include "app/file_names.h"
#include "app/picture.h"
#include "console/fatal.h"
#include "platform/process_exit.h"
#include "platform/text_streams.h"
#include "report/analysis_state.h"
#include "report/reader.h"

namespace calreg {

namespace {

constexpr std::size_t kGuardBytes = 64 * 1024;
constexpr std::size_t kLineChars = 255;

}  // namespace

// Whether the first 64 KiB of the file, as the reader would see them
// (dropped bytes and CRs ignored, lines in chunks of 255), hold a line
// that begins with "SAMPLE": a report's section line.
bool holds_report(Host& host, const std::string& name) {
  std::unique_ptr<File> file = host.open_read(name);
  if (!file) return false;
  std::vector<char> bytes(kGuardBytes);
  std::size_t size = 0;
  while (size < bytes.size()) {
    long got = file->read(bytes.data() + size, bytes.size() - size);
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  file->close();

  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    bool kept = (b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == 0x0B ||
                b == 0x0C;
    if (!kept) continue;
    line += static_cast<char>(b);
    if (b == '\n' || line.size() == kLineChars) {
      if (line.compare(0, 6, "SAMPLE") == 0) return true;
      line.clear();
    }
  }
  return line.compare(0, 6, "SAMPLE") == 0;
}

namespace {

// An unquoted pattern expanded by the shell leaves a report as the output
// name; emptying it would destroy raw data.
void refuse_report_as_output(Host& host, const std::string& output_name) {
  if (is_printer_name(output_name) || !holds_report(host, output_name)) return;
  fatal_error(host, output_name +
                        " is a report file: it is left untouched.\n"
                        "Quote wildcard patterns (as in 'data/*.txt') so that "
                        "CALREG, not the shell, expands them.");
}

// Removes the results file, but only if the name still reaches the file
// this run wrote (or is a printer, which the host refuses to remove):
// never a device or anything else put there.
void remove_results_file(Host& host, const std::string& output_name,
                         const FileIdentity& written) {
  if (is_printer_name(output_name)) {
    host.remove(output_name);
    return;
  }
  int error = host.error_number();
  std::optional<FileIdentity> now = host.regular_file_identity(output_name);
  host.set_error_number(error);
  if (now && *now == written) host.remove(output_name);
}

[[noreturn]] void disk_full(Host& host, const std::string& output_name,
                            const FileIdentity& written) {
  remove_results_file(host, output_name, written);
  fatal_error(host, "Insufficient disk space!\n");
}

// A fatal condition inside a report ends the run. The blocks before it are
// written out here, where a full disk can still be told and the cut file
// removed; the exit path's own last write could only fail silently.
void write_out_before_exit(Host& host, TextWriter& output,
                           const std::string& output_name, const FileIdentity& written) {
  if (output.flush()) return;
  remove_results_file(host, output_name, written);
  host.write_console(ConsoleStream::error, "\n\aInsufficient disk space!\n\n");
}

std::string directory_prefix(const std::string& pattern) {
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string::npos) return pattern.substr(0, cut + 1);
  if (pattern.size() >= 2 && pattern[1] == ':') return pattern.substr(0, 2);
  return {};
}

// The next entry of the search that is not the results file itself.
bool next_report(Host& host, SearchRecord& record, bool first,
                 const std::string& pattern, const FileIdentity& results) {
  bool ok = first ? host.find_first(pattern, SearchAttributes::plain_files, record)
                  : host.find_next(record);
  while (ok && record.current.identity == results) ok = host.find_next(record);
  return ok;
}

}  // namespace

int run_batch(Host& host, const RunSettings& settings, const CountryInfo& country,
              const std::string& report_pattern, const std::string& output_name) {
  refuse_report_as_output(host, output_name);
  std::unique_ptr<File> file = host.create(output_name);
  if (!file) fatal_file_error(host, output_name);
  const FileIdentity written = file->identity();
  TextWriter output(std::move(file));

  const std::string prefix = directory_prefix(report_pattern);
  host.write_console(ConsoleStream::output,
                     "\nProcessing " + report_pattern + " ...\n\n");

  AnalysisState state(host, settings, country, output);
  std::unique_ptr<PlotPoints> plot;
  if (settings.plot) plot = std::make_unique<PlotPoints>();
  state.plot = plot.get();
  RunPictures pictures(output_name, written);
  bool pictures_written = true;
  SearchRecord record;
  bool found = next_report(host, record, true, report_pattern, written);
  const int found_flag = found ? 1 : 0;
  while (found) {
    std::string line = "\t" + record.current.name;
    if (record.current.name.size() < 12) line.append(12 - record.current.name.size(), ' ');
    host.write_console(ConsoleStream::output, line + " ==> " + output_name + "\n");
    if (plot) plot->clear();
    state.report_path = prefix + record.current.name;
    try {
      analyse_report(state);
    } catch (const ProcessExit&) {
      write_out_before_exit(host, output, output_name, written);
      throw;
    }
    if (output.failed()) disk_full(host, output_name, written);
    if (plot && !pictures.write(host, state, *plot, record.current)) pictures_written = false;
    found = next_report(host, record, false, report_pattern, written);
  }

  if (settings.paginate) output.put('\f');
  int error = host.error_number();
  if (!output.close()) disk_full(host, output_name, written);
  host.set_error_number(error);
  if (!found_flag) remove_results_file(host, output_name, written);
  // A picture that could not be written fails the run, so scripts notice.
  if (!pictures_written) throw ProcessExit{1};
  return found_flag;
}

}  // namespace calreg
