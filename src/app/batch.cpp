#include "app/batch.h"

#include <cerrno>
#include <vector>

#include "app/file_names.h"
#include "app/json_output.h"
#include "app/picture.h"
#include "app/receivers.h"
#include "app/report_guard.h"
#include "app/review_page_file.h"
#include "app/run_recorder.h"
#include "console/fatal.h"
#include "platform/process_exit.h"
#include "platform/text_streams.h"
#include "reading/analysis_state.h"
#include "reading/normaliser.h"
#include "reading/reader.h"

namespace calreg {

namespace {

// Removes the results file: the file this run wrote, reached as it was
// when opened (through a link, the link stays), and only while it is still
// that file; never a device or anything else put there. A printer is
// handed to the host's remove, which refuses it.
void remove_results_file(Host& host, const std::string& output_name,
                         const FileIdentity& written) {
  if (is_printer_name(output_name)) {
    host.remove(output_name);
    return;
  }
  int error = host.error_number();
  host.remove_reached(output_name, written);
  host.set_error_number(error);
}

std::string directory_prefix(const std::string& pattern);

// An output whose directory is missing is told as that, not as a file
// that is missing.
bool directory_missing(Host& host, const std::string& output_name) {
  if (host.error_number() != ENOENT || is_printer_name(output_name)) return false;
  int error = host.error_number();
  bool missing = host.query_name(output_name) == NameStatus::path_missing;
  host.set_error_number(error);
  return missing;
}

[[noreturn]] void refuse_output(Host& host, const std::string& output_name) {
  if (host.error_number() == EWOULDBLOCK)
    fatal_error(host, printable_name(output_name) + " is being written by another run.");
  if (directory_missing(host, output_name))
    fatal_error(host, printable_name(directory_prefix(output_name)) +
                          ": no such directory for the results file");
  fatal_file_error(host, output_name);
}

// The old content of an existing results file is emptied once the run
// writes into it. When that failed, nothing was written and the old
// content is whole: the run ends as if the file could not be opened, and
// the file stays. Known once the writer has been waited for (failed,
// flush, close), or at once when it emptied the file itself.
void refuse_unless_emptied(Host& host, const TextWriter& output,
                           const std::string& output_name) {
  if (output.emptying_error() == 0) return;
  host.set_error_number(output.emptying_error());
  refuse_output(host, output_name);
}

// The same while a fatal error or a break already ends the run: told, and
// that end goes on. False when the file was emptied.
bool told_unless_emptied(Host& host, const TextWriter& output,
                         const std::string& output_name) {
  if (output.emptying_error() == 0) return false;
  host.set_error_number(output.emptying_error());
  write_file_error(host, output_name);
  return true;
}

[[noreturn]] void disk_full(Host& host, const TextWriter& output,
                            const std::string& output_name, const FileIdentity& written) {
  refuse_unless_emptied(host, output, output_name);
  remove_results_file(host, output_name, written);
  fatal_error(host, "Insufficient disk space!\n");
}

// A fatal condition inside a report ends the run. The blocks before it are
// written out here, where a full disk can still be told and the cut file
// removed; the exit path's own last write could only fail silently. A file
// this run made and wrote nothing into goes, as when nothing matched.
void write_out_before_exit(Host& host, TextWriter& output,
                           const std::string& output_name, const FileIdentity& written) {
  if (output.mark() == 0 && output.file()->created()) {
    remove_results_file(host, output_name, written);
    return;
  }
  if (output.flush()) return;
  if (told_unless_emptied(host, output, output_name)) return;
  remove_results_file(host, output_name, written);
  host.write_console(ConsoleStream::error, "\n\aInsufficient disk space!\n\n");
}

// A user's break ends the run. The report in progress is taken back, so
// that only whole blocks stay; where the results cannot be cut back (a
// pipe, a printer) and some of it is out already, a last line says so.
// The blocks before it are written out as carefully as before a fatal
// error: a break meanwhile just ends that, but blocks that no longer fit
// on the disk are told, not left cut.
void write_out_at_break(Host& host, TextWriter& output, const AnalysisState& state,
                        const std::string& output_name, const FileIdentity& written) {
  host.acknowledge_break();
  if (state.report_start && !output.take_back(*state.report_start))
    output.write_last_line("*** Report cut off by a user break ***");
  write_out_before_exit(host, output, output_name, written);
}

// The working copy goes on every way out of the run. A break meanwhile
// changes nothing: the run is ending already.
void remove_on_the_way_out(WorkingCopy& copy) {
  try {
    copy.remove();
  } catch (const UserBreak&) {
  }
}

// A directory that can no longer be listed is no end of the search: the
// reports after it would be missing without a word.
[[noreturn]] void search_failed(Host& host, TextWriter& output, const std::string& output_name,
                                const FileIdentity& written, const std::string& pattern,
                                int error) {
  write_out_before_exit(host, output, output_name, written);
  host.set_error_number(error);
  fatal_file_error(host, pattern);
}

std::string directory_prefix(const std::string& pattern) {
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string::npos) return pattern.substr(0, cut + 1);
  if (pattern.size() >= 2 && pattern[1] == ':') return pattern.substr(0, 2);
  return {};
}

// The name a found entry is opened by. A host name such as "c:q.txt",
// found where names stay relative, would read as a drive and a name: it is
// put after ".\" so that it opens the entry it came from.
std::string report_path_of(const std::string& prefix, const std::string& found) {
  if (prefix.empty() && found.size() >= 2 && found[1] == ':') return ".\\" + found;
  return prefix + found;
}

// Whether a found entry is to be read as a report: never the results file
// itself, nor a picture this run wrote, nor a temporary copy (another
// run's may be half made).
bool is_report_entry(const FoundEntry& entry, const FileIdentity& results,
                     const RunPictures& pictures) {
  return entry.nameable && entry.identity != results && !pictures.wrote(entry.identity) &&
         !is_temporary_copy_name(entry.name);
}

// A matching host name that no DOS name can stand for (as archives made on
// Windows leave them) is not passed over without a word.
void warn_unnamable(Host& host, const FoundEntry& entry) {
  host.write_console(ConsoleStream::error, "\a\t   >>> WARNING: " + printable_name(entry.name) +
                                               " has no DOS name: skipped!\n");
}

// The next entry of the search that is a report.
bool next_report(Host& host, SearchRecord& record, bool first,
                 const std::string& pattern, const FileIdentity& results,
                 const RunPictures& pictures) {
  bool ok = first ? host.find_first(pattern, SearchAttributes::plain_files, record)
                  : host.find_next(record);
  while (ok && !is_report_entry(record.current, results, pictures)) {
    if (!record.current.nameable) warn_unnamable(host, record.current);
    ok = host.find_next(record);
  }
  return ok;
}

int process_reports(Host& host, const RunSettings& settings, AnalysisState& state,
                    const RunReceivers& receivers, TextWriter& output,
                    const std::string& report_pattern, const std::string& output_name,
                    const FileIdentity& written, RunRecorder& recorder);

// The run's own records told however it ends, and the documents that
// cover the whole run given their names, before the exit: false when one
// could not be written. The error number stays the run's. A run that found
// no report leaves the documents at their names as they were, as it
// leaves the results file.
bool end_run(Host& host, RunRecorder& recorder, JsonOutput* json, ReviewPageFile* page,
             int status, std::string_view error, bool interrupted, const FileIdentity& written,
             bool found = true) {
  const int error_number = host.error_number();
  recorder.end(status, error, interrupted, &written);
  bool ok = !json || json->finish(found);
  ok = (!page || page->finish(found)) && ok;
  host.set_error_number(error_number);
  return ok;
}

}  // namespace

int run_batch(Host& host, const RunSettings& settings, const CountryInfo& country,
              const std::string& report_pattern, const std::string& output_name,
              bool names_may_be_expanded, const std::vector<std::string>& arguments) {
  refuse_report_as_output(host, output_name, names_may_be_expanded);
  refuse_report_as_results(host, report_pattern, output_name);
  // The outputs that cover the whole run; their files are made before the
  // results file is touched.
  std::unique_ptr<JsonOutput> json;
  if (settings.json) json = std::make_unique<JsonOutput>(host, settings, output_name);
  std::unique_ptr<ReviewPageFile> page;
  if (settings.html) {
    const std::string page_name = review_page_name(host, settings, output_name);
    refuse_review_page_name(host, page_name, output_name);
    page = std::make_unique<ReviewPageFile>(host, page_name);
  }
  RunReceiverList run_receivers;
  if (json) run_receivers.push_back(&json->receiver());
  if (page) run_receivers.push_back(&page->receiver());
  std::unique_ptr<File> file = host.create(output_name);
  if (!file) refuse_output(host, output_name);
  const FileIdentity written = file->identity();
  TextWriter output(std::move(file));

  host.write_console(ConsoleStream::output,
                     "\nProcessing " + printable_name(report_pattern) + " ...\n\n");

  AnalysisState state(host, settings, output);
  const RunReceivers receivers(host, settings, country, output, run_receivers);
  state.receivers = &receivers.list();
  WorkingCopy copy(host);
  copy.take_digests(!run_receivers.empty());
  state.working_copy = &copy;
  RunRecorder recorder(host, run_receivers);
  recorder.begin(arguments, settings, output_name);
  recorder.watch_results(output);
  int found = 0;
  try {
    found = process_reports(host, settings, state, receivers, output, report_pattern,
                            output_name, written, recorder);
  } catch (const UserBreak&) {
    remove_on_the_way_out(copy);
    write_out_at_break(host, output, state, output_name, written);
    end_run(host, recorder, json.get(), page.get(), 1, kBreakMessage, true, written);
    throw;
  } catch (const ProcessExit& exit) {
    remove_on_the_way_out(copy);
    end_run(host, recorder, json.get(), page.get(), exit.status, fatal_message(), false, written);
    throw;
  } catch (...) {
    remove_on_the_way_out(copy);
    throw;
  }
  const std::string missing =
      found ? std::string() : nothing_found_message(host, report_pattern);
  if (!end_run(host, recorder, json.get(), page.get(), found ? 0 : 1, missing, false, written, found != 0) &&
      found)
    throw ProcessExit{1};
  return found;
}

std::string nothing_found_message(Host& host, const std::string& report_pattern) {
  return printable_name(report_pattern) + ": " + host.error_text(host.error_number());
}

namespace {

// Every report the pattern finds, one block each (and its picture), then
// the results file closed: 1 when one was found.
int process_reports(Host& host, const RunSettings& settings, AnalysisState& state,
                    const RunReceivers& receivers, TextWriter& output,
                    const std::string& report_pattern, const std::string& output_name,
                    const FileIdentity& written, RunRecorder& recorder) {
  const PictureLayout* picture = receivers.picture();
  const std::string prefix = directory_prefix(report_pattern);
  RunPictures pictures(output_name, written);
  bool pictures_written = true;
  SearchRecord record;
  bool found = next_report(host, record, true, report_pattern, written, pictures);
  const int found_flag = found ? 1 : 0;
  while (found) {
    std::string line = "\t" + printable_name(record.current.name);
    if (record.current.name.size() < 12) line.append(12 - record.current.name.size(), ' ');
    host.write_console(ConsoleStream::output,
                       line + " ==> " + printable_name(output_name) + "\n");
    state.report_path = report_path_of(prefix, record.current.name);
    try {
      analyse_report(state);
    } catch (const ProcessExit&) {
      write_out_before_exit(host, output, output_name, written);
      throw;
    }
    if (output.failed()) disk_full(host, output, output_name, written);
    recorder.report_read(state.report_path, *state.working_copy);
    if (picture && !pictures.write(host, *picture, record.current)) pictures_written = false;
    found = next_report(host, record, false, report_pattern, written, pictures);
    if (!found && record.error != 0) search_failed(host, output, output_name, written,
                                                   report_pattern, record.error);
  }

  state.working_copy->remove();
  // Reports found leave none of the old results, even when they wrote
  // nothing. None found: an existing results file stays as it was, and
  // only a file this run made goes (a printer still gets its form feed).
  const bool keep_as_it_was =
      !found_flag && !is_printer_name(output_name) && !output.file()->created();
  if (found_flag) receivers.finish_results();
  if (found_flag) output.discard_old_content();
  if (settings.paginate && !keep_as_it_was) output.put('\f');
  int error = host.error_number();
  // Removed while this run still holds its lock, so that it can only be
  // this run's file.
  if (!found_flag && !keep_as_it_was) {
    if (output.failed()) refuse_unless_emptied(host, output, output_name);
    remove_results_file(host, output_name, written);
    error = host.error_number();
  }
  if (!output.close() && !keep_as_it_was) disk_full(host, output, output_name, written);
  host.set_error_number(error);
  // A picture that could not be written fails the run, so scripts notice.
  if (!pictures_written) throw ProcessExit{1};
  return found_flag;
}

}  // namespace

}  // namespace calreg
