/*
 * Settles the review page's name, ends the run when that name reaches the results file or a
 * report, and puts the finished page in place by renaming a temporary file. The ReviewPageFile
 * constructor makes three temporary files and builds the page on them; finish closes and renames
 * the page, and the destructor removes what is left. An empty temporary name stands for nothing to
 * delete, and the cleanup relies on that on every path.
 */
#include "app/review_page_file.h"

#include <cerrno>

#include "app/file_names.h"
#include "app/report_guard.h"
#include "console/fatal.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "reading/normaliser.h"
#include "version.h"

namespace calreg {

namespace {

// Numbers tried for each temporary name before giving up.
constexpr unsigned kTemporaryTries = 100;

// A new file under the first free temporary name of the directory, which
// `name` then holds; the run ends when none can be made.
std::unique_ptr<File> create_temporary(Host& host, const std::string& directory,
                                       const std::string& page, bool shared, std::string& name) {
  for (unsigned number = 0; number < kTemporaryTries; ++number) {
    name = temporary_copy_name(directory, number);
    std::unique_ptr<File> file = shared ? host.create_new_shared(name) : host.create_new(name);
    if (file) return file;
    int error = host.error_number();
    // Only a name already taken leads on to the next number, from 0 to 99; another error, such as
    // a missing directory, would come back for each of them.
    if (error != EEXIST && error != ELOOP) break;
  }
  // The last name tried may be another's file: cleared, so that remove_temporaries does not delete
  // it.
  name.clear();
  fatal_error(host, "Cannot write the review page " + printable_name(page) + ": " +
                        host.error_text(host.error_number()) + "!");
}

}  // namespace

void refuse_review_page_name(Host& host, const std::string& name, const std::string& output_name) {
  const std::string same = printable_name(name) + " is the results file: give --html another name.";
  std::string full_name = name;
  // The names are compared first because a results file that does not exist yet has no identity;
  // the identities below catch links and second names.
  if (equal_ignoring_case(qualify_path(host, full_name), output_name)) fatal_error(host, same);
  int error = host.error_number();
  std::optional<FileIdentity> existing = host.regular_file_identity(name);
  std::optional<FileIdentity> results =
      is_printer_name(output_name) ? std::nullopt : host.regular_file_identity(output_name);
  host.set_error_number(error);
  if (!existing) return;
  if (existing == results) fatal_error(host, same);
  switch (examine_output(host, name)) {
    case OutputContent::report:
      fatal_error(host, printable_name(name) +
                            " is a report file: it is left untouched, give --html another name.");
    // For this answer examine_output has not put the old error number back, so the text gives the
    // cause of the failed open or read.
    case OutputContent::unreadable:
      fatal_error(host, "Cannot write the review page " + printable_name(name) + ": " +
                            host.error_text(host.error_number()) + "!");
    case OutputContent::no_report:
    case OutputContent::picture:
    case OutputContent::document:
      break;
  }
}

std::string review_page_name(Host& host, const RunSettings& settings,
                             const std::string& output_name) {
  if (!settings.html_path.empty()) return settings.html_path;
  if (is_printer_name(output_name)) {
    // The current directory, as a qualified name gives it (the name's own
    // extension would be cut to three).
    std::string name = "CALREG.HTM";
    return directory_of(qualify_path(host, name)) + "CALREG.HTML";
  }
  return directory_of(output_name) + split_path(output_name).name + ".HTML";
}

ReviewPageFile::ReviewPageFile(Host& host, std::string name)
    : host_(host), name_(std::move(name)) {
  const std::string directory = directory_of(name_);
  // The destructor does not run for an object whose constructor throws, so files already made are
  // removed here.
  try {
    page_file_ = create_temporary(host, directory, name_, true, page_name_);
    sections_file_ = create_temporary(host, directory, name_, false, sections_name_);
    rows_file_ = create_temporary(host, directory, name_, false, rows_name_);
  } catch (...) {
    remove_temporaries();
    throw;
  }
  page_ = std::make_unique<ReviewPage>(*page_file_, *sections_file_, *rows_file_, CALREG_VERSION);
}

ReviewPageFile::~ReviewPageFile() {
  // An exception leaving a destructor would terminate the program, so a break during the cleanup
  // ends here.
  try {
    remove_temporaries();
  } catch (const UserBreak&) {
  }
}

void ReviewPageFile::remove_temporaries() {
  // The page's threads may still write the spools: they end first.
  page_.reset();
  // The files are closed before their names are deleted.
  for (auto* file : {&page_file_, &sections_file_, &rows_file_}) file->reset();
  for (std::string* name : {&page_name_, &sections_name_, &rows_name_}) {
    if (!name->empty()) remove_copy(host_, *name);
    name->clear();
  }
}

bool ReviewPageFile::finish(bool found) {
  if (ended_) return written_;
  // Set before the work, so that a call after an exception in complete returns false and does not
  // try again.
  ended_ = true;
  if (!found) {
    remove_temporaries();
    return written_ = true;
  }
  written_ = complete();
  return written_;
}

bool ReviewPageFile::complete() {
  // Each step runs only if the one before succeeded: a failed write or close leaves any earlier
  // page at the name as it was.
  bool ok = page_->ok() && page_file_->close();
  ok = ok && host_.rename_file(page_name_, name_, true);
  if (ok) page_name_.clear();
  // Kept before the cleanup, whose own host calls could change it before the warning is built.
  int error = host_.error_number();
  remove_temporaries();
  if (!ok) {
    host_.write_console(ConsoleStream::error, "\a\t   >>> WARNING: Cannot write the review page " +
                                                  printable_name(name_) + ": " +
                                                  host_.error_text(error) + "!\n");
    return false;
  }
  host_.write_console(ConsoleStream::output,
                      "\t" + std::string(12, ' ') + " ==> " + printable_name(name_) + "\n");
  return true;
}

}  // namespace calreg
