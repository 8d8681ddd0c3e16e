#include "app/json_output.h"

#include "app/file_names.h"
#include "app/report_guard.h"
#include "console/fatal.h"
#include "platform/dos_path.h"
#include "platform/forwarding_file.h"

namespace calreg {

namespace {

constexpr std::string_view kStandardOutput = "-";
constexpr std::string_view kPrinterDocument = "CALREG.JSON";

// What the document may do at its name: take it while it is free, replace
// a link (itself, never its target) or an earlier document, or nothing.
enum class Room { take_if_free, replace, refused };

struct RoomCheck {
  Room room = Room::refused;
  std::string refusal;  // why not, for the message
};

RoomCheck room_at(Host& host, const std::string& name, const std::string& results_name) {
  const std::string left = printable_name(name) + " ";
  const int error = host.error_number();
  const std::string path = host.resolved_path(name);
  const bool is_results =
      !is_printer_name(results_name) && !path.empty() && path == host.resolved_path(results_name);
  host.set_error_number(error);
  if (is_results) return {Room::refused, left + "is the results file"};
  switch (name_holder(host, name)) {
    case NameHolder::nothing: return {Room::take_if_free, {}};
    case NameHolder::link: return {Room::replace, {}};
    case NameHolder::other: return {Room::refused, left + "is not a regular file"};
    case NameHolder::regular_file: break;
  }
  const std::optional<FileIdentity> results = host.regular_file_identity(results_name);
  const std::optional<FileIdentity> existing = host.regular_file_identity(name);
  host.set_error_number(error);
  if (results && existing && *results == *existing)
    return {Room::refused, left + "is the results file"};
  switch (examine_output(host, name)) {
    case OutputContent::document: return {Room::replace, {}};
    case OutputContent::report: return {Room::refused, left + "is a report file"};
    case OutputContent::unreadable:
      return {Room::refused, left + "cannot be read: " + host.error_text(host.error_number())};
    case OutputContent::no_report:
    case OutputContent::picture: break;
  }
  return {Room::refused, left + "is not a JSON document of CALREG"};
}

}  // namespace

// The standard output as the document's file. The run goes on after a
// failed write there (a reader that closed the pipe, say), and what it
// does next sets the host's error number anew: the first failure's is
// kept for the message.
class JsonOutput::StandardOutputFile final : public ForwardingFile {
 public:
  StandardOutputFile(Host& host, std::unique_ptr<File> file)
      : ForwardingFile(std::move(file)), host_(host) {}
  bool write(const void* data, std::size_t size) override {
    return kept(ForwardingFile::write(data, size));
  }
  bool write_at_exit(const void* data, std::size_t size) override {
    return kept(ForwardingFile::write_at_exit(data, size));
  }
  void note_detached_error(int error) override {
    ForwardingFile::note_detached_error(error);
    if (error_ == 0) error_ = error;
  }
  bool close() override { return kept(ForwardingFile::close()); }
  // The error number of the first failure, or 0.
  int first_error() const { return error_; }

 private:
  bool kept(bool done) {
    if (!done && error_ == 0) error_ = host_.error_number();
    return done;
  }

  Host& host_;
  int error_ = 0;
};

namespace {

// `where` as the message shows it.
bool warn_not_written(Host& host, const std::string& where) {
  host.write_console(ConsoleStream::error,
                     "\a\t   >>> WARNING: Cannot write the JSON document " + where + ": " +
                         host.error_text(host.error_number()) + "!\n");
  return false;
}

}  // namespace

// A printer's name with an extension still names the printer (LPT1.JSON
// is LPT1): its document is CALREG.JSON.
std::string json_document_name(Host& host, const std::string& output_name) {
  if (is_printer_name(output_name)) {
    std::optional<std::string> full = full_path(kPrinterDocument, host.drives());
    return full ? *full : std::string(kPrinterDocument);
  }
  return directory_of(output_name) + split_path(output_name).name + ".JSON";
}

void route_console_for_json(Host& host, const RunSettings& settings) {
  if (settings.json && settings.json_path == kStandardOutput) host.send_output_to_error();
}

JsonOutput::JsonOutput(Host& host, const RunSettings& settings, const std::string& output_name)
    : host_(host), results_name_(output_name) {
  if (settings.json_path == kStandardOutput) {
    name_ = kStandardOutput;
    to_standard_output_ = true;
    std::unique_ptr<File> file = host.open_standard_output();
    if (!file) fatal_file_error(host, "standard output");
    auto kept = std::make_unique<StandardOutputFile>(host, std::move(file));
    standard_output_ = kept.get();
    text_ = std::make_unique<TextWriter>(std::move(kept));
  } else {
    name_ = settings.json_path.empty() ? json_document_name(host, output_name)
                                       : settings.json_path;
    RoomCheck check = room_at(host, name_, results_name_);
    if (check.room == Room::refused)
      fatal_error(host,
                  check.refusal + ": it is left untouched, the JSON document is not written.");
    whole_ = std::make_unique<WholeFile>(host, name_);
    if (!whole_->open()) fatal_file_error(host, name_);
    text_ = std::make_unique<TextWriter>(whole_->hand_over());
  }
  document_ = std::make_unique<JsonDocument>(*text_);
}

bool JsonOutput::finish(bool found) {
  const bool written = text_->close();
  if (to_standard_output_) {
    if (written) return true;
    if (standard_output_->first_error() != 0) host_.set_error_number(standard_output_->first_error());
    return warn_not_written(host_, "on the standard output");
  }
  if (!found) {
    whole_->abandon();
    return true;
  }
  if (!written) {
    whole_->abandon();
    return warn_not_written(host_, printable_name(name_));
  }
  // What stands at the name is looked at again: it may have changed
  // during the run.
  RoomCheck check = room_at(host_, name_, results_name_);
  if (check.room == Room::refused) {
    whole_->abandon();
    host_.write_console(ConsoleStream::error,
                        "\a\t   >>> WARNING: " + check.refusal +
                            ": it is left untouched, the JSON document is not written!\n");
    return false;
  }
  if (whole_->commit(check.room == Room::replace)) return true;
  return warn_not_written(host_, printable_name(name_));
}

}  // namespace calreg
