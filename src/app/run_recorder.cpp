/*
 * Builds the records of a run and tells them to each receiver: begin first, report_read after each
 * report, end last. Until begin has found a receiver, the other calls return at once. The results
 * file's digest can grow while the file is being written, through watch_results; end uses it when
 * it covers the whole file and otherwise has the file read again.
 */
#include "app/run_recorder.h"

#include <memory>
#include <optional>

#include "app/file_names.h"
#include "version.h"
#include "console/fatal.h"
#include "layouts/json_document.h"
#include "reading/byte_digest.h"

namespace calreg {

namespace {

std::string now(Host& host) { return iso_time(host.local_time()); }

// The results file as written: read back, through the name, only while it
// is still the file this run wrote. None when it is not, or cannot be read.
struct WrittenFile {
  std::optional<std::uint64_t> size;
  std::string sha256;
};

// The digest taken as it was written stands for the file while the file
// at the name is still this run's and as long as the digest's bytes.
WrittenFile read_back(Host& host, const std::string& name, const FileIdentity& written,
                      ByteDigest* as_written) {
  constexpr std::size_t kBlockBytes = 64 * 1024;
  WrittenFile result;
  if (is_printer_name(name)) return result;
  const int error = host.error_number();
  std::unique_ptr<File> file = host.open_read(name);
  const std::optional<FileFacts> facts = file ? file->facts() : std::nullopt;
  // Both the identity and the length must match. With 5000 bytes digested and 5200 now in the
  // file, the digest does not describe it, and the branch below reads it all again.
  if (file && file->identity() == written && as_written && facts &&
      facts->size == as_written->size()) {
    result.size = as_written->size();
    result.sha256 = as_written->finish();
  } else if (file && file->identity() == written) {
    std::unique_ptr<unsigned char[]> block =
        std::make_unique_for_overwrite<unsigned char[]>(kBlockBytes);
    ByteDigest digest;
    long got;
    while ((got = file->read(block.get(), kBlockBytes)) > 0)
      digest.add(block.get(), static_cast<std::size_t>(got));
    // The loop also stops on a read error, with a negative count; the size and digest of a part
    // are then dropped, not reported as the file's.
    if (got == 0) {
      result.size = digest.size();
      result.sha256 = digest.finish();
    }
  }
  host.set_error_number(error);
  return result;
}

}  // namespace

void RunRecorder::begin(const std::vector<std::string>& arguments, const RunSettings& settings,
                        const std::string& results_name) {
  forget_fatal_message();
  if (receivers_.empty()) return;
  // Set before the first tell, so that end still reports the run's end when a receiver throws in
  // run_begins.
  begun_ = true;
  results_name_ = results_name;
  const std::string started = now(host_);
  const std::string user = host_.user_name();
  const std::string host_name = host_.host_name();
  const std::string directory = "C:" + host_.drives().directory_of('C');
  const std::string directory_path = host_.current_directory_path();
  const RunBegins record{arguments,     settings,       started,
                         user,          host_name,      directory,
                         directory_path, results_name,  is_printer_name(results_name) != 0,
                         CALREG_VERSION};
  tell([&](RunReceiver& receiver) { receiver.run_begins(record); });
}

void RunRecorder::report_read(const std::string& report_name, const WorkingCopy& copy) {
  if (!begun_) return;
  const int error = host_.error_number();
  const std::string path = host_.resolved_path(report_name);
  host_.set_error_number(error);
  ReportSource record{report_name, path, 0, {}, copy.report_sha256()};
  std::string modified;
  // Without facts the record keeps size 0 and an empty modification time.
  if (const std::optional<FileFacts>& facts = copy.report_facts()) {
    record.size = facts->size;
    modified = iso_time(host_.local_time_at(facts->modified));
    record.modified = modified;
  }
  tell([&](RunReceiver& receiver) { receiver.report_source(record); });
}

void RunRecorder::watch_results(TextWriter& output) {
  if (!begun_) return;
  // The callback holds this recorder's address, so the recorder must stay alive and in place while
  // the output is written. The output is remembered only if it accepted the watch.
  if (output.watch_written([this](const char* bytes, std::size_t size) {
        results_digest_.add(bytes, size);
      }))
    watched_output_ = &output;
}

void RunRecorder::end(int status, std::string_view error, bool interrupted,
                      const FileIdentity* results) {
  if (!begun_ || ended_) return;
  // Set before the receivers are told, so that a second call, made after one of them threw, does
  // not tell the end twice.
  ended_ = true;
  WrittenFile written;
  // The watched output must still exist here, as it is asked whether the digest saw everything; a
  // null pointer makes read_back read the file.
  ByteDigest* as_written =
      watched_output_ && watched_output_->watched_whole() ? &results_digest_ : nullptr;
  if (results) written = read_back(host_, results_name_, *results, as_written);
  const int error_number = host_.error_number();
  std::string path;
  // A printer has no path on the host, so its record keeps an empty one.
  if (!is_printer_name(results_name_)) path = host_.resolved_path(results_name_);
  host_.set_error_number(error_number);
  const std::string finished = now(host_);
  RunEnds record;
  record.finished = finished;
  record.results_name = results_name_;
  record.results_path = path;
  record.results_size = written.size;
  record.results_sha256 = written.sha256;
  record.status = status;
  record.error = error;
  record.interrupted = interrupted;
  tell([&](RunReceiver& receiver) { receiver.run_ends(record); });
}

}  // namespace calreg
