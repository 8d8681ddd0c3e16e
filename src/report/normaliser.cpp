#include "report/normaliser.h"

#include <array>
#include <cerrno>
#include <vector>

#include "console/fatal.h"

namespace calreg {

namespace {

constexpr unsigned kLastNumber = 65534;
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kCopyOpenError[] = "Error opening temporary file!\n";
constexpr char kCopyWriteError[] = "Error writing temporary file!\n";

// Walks the candidate names in their order: each directory (TMP, TEMP, the
// current one), each number from 0 on. next() resumes after the last name
// it gave, so a name taken meanwhile just moves the search on.
class TemporaryNames {
 public:
  explicit TemporaryNames(Host& host) : host_(host) {
    for (const char* variable : {"TMP", "TEMP"}) {
      if (auto value = host.environment(variable)) directories_.push_back(*value);
    }
    directories_.push_back("");
  }

  std::optional<std::string> next() {
    while (directory_ < directories_.size()) {
      const std::string& dir = directories_[directory_];
      while (number_ <= kLastNumber) {
        std::string name = compose(dir, number_++);
        NameStatus status = host_.query_name(name);
        if (status == NameStatus::file_missing) return name;
        if (status == NameStatus::path_missing) break;
      }
      ++directory_;
      number_ = 0;
    }
    return std::nullopt;
  }

 private:
  static std::string compose(const std::string& dir, unsigned number) {
    std::string name = dir;
    if (!name.empty()) {
      char last = name.back();
      if (last != '/' && last != '\\' && last != ':') name += '\\';
    }
    name += "CALRE";
    name += std::to_string(number);
    name += ".$$$";
    return name;
  }

  Host& host_;
  std::vector<std::string> directories_;
  std::size_t directory_ = 0;
  unsigned number_ = 0;
};

bool kept_byte(unsigned char b) {
  return (b >= 0x20 && b <= 0x7E) || (b >= 0x09 && b <= 0x0D);
}

// Cleans one block; `previous` is the report's byte before it (-1 before
// the first byte of the file) and becomes the block's last byte.
std::size_t clean_block(const unsigned char* in, std::size_t size, int& previous,
                        unsigned char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char b = in[i];
    if (b == '\n' && previous >= 0 && previous != '\r') out[n++] = '\r';
    if (kept_byte(b)) out[n++] = b;
    previous = b;
  }
  return n;
}

// Removes the unfinished copy and ends the run, keeping the error number
// that caused it for the message.
[[noreturn]] void abandon_copy(Host& host, File& copy, const std::string& name,
                               bool report_error, std::string_view report_path) {
  int error = host.error_number();
  copy.close();
  host.remove(name);
  host.set_error_number(error);
  if (report_error) fatal_file_error(host, report_path);
  fatal_error(host, kCopyWriteError);
}

}  // namespace

std::optional<std::string> find_temporary_name(Host& host) {
  return TemporaryNames(host).next();
}

std::optional<std::string> normalise_report(Host& host, std::string_view report_path) {
  TemporaryNames names(host);
  std::optional<std::string> name = names.next();
  if (!name) return std::nullopt;

  std::unique_ptr<File> report = host.open_read(report_path);
  if (!report) fatal_file_error(host, report_path);

  // Created exclusively and never through a link: a name taken meanwhile,
  // or planted as a link, moves on to the next number.
  std::unique_ptr<File> copy = host.create_new(*name);
  while (!copy) {
    int error = host.error_number();
    if (error != EEXIST && error != ELOOP) fatal_error(host, kCopyOpenError);
    name = names.next();
    if (!name) fatal_error(host, kCopyOpenError);
    copy = host.create_new(*name);
  }

  std::vector<unsigned char> in(kBlockSize);
  std::vector<unsigned char> out(2 * kBlockSize);
  int previous = -1;
  for (;;) {
    long got = report->read(in.data(), in.size());
    if (got == 0) break;
    if (got < 0) abandon_copy(host, *copy, *name, true, report_path);
    std::size_t n = clean_block(in.data(), static_cast<std::size_t>(got), previous,
                                out.data());
    if (n > 0 && !copy->write(out.data(), n))
      abandon_copy(host, *copy, *name, false, report_path);
  }
  report->close();
  if (!copy->close()) abandon_copy(host, *copy, *name, false, report_path);
  return name;
}

}  // namespace calreg
