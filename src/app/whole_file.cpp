#include "app/whole_file.h"

#include <cerrno>

#include "app/file_names.h"
#include "platform/process_exit.h"
#include "reading/normaliser.h"

namespace calreg {

namespace {

// Numbers tried for the temporary name before giving up.
constexpr unsigned kTemporaryTries = 100;

}  // namespace

NameHolder name_holder(Host& host, const std::string& name) {
  const int error = host.error_number();
  NameHolder holder = NameHolder::other;
  if (host.is_symbolic_link(name))
    holder = NameHolder::link;
  else if (host.regular_file_identity(name))
    holder = NameHolder::regular_file;
  else if (host.query_name(name) != NameStatus::exists)
    holder = NameHolder::nothing;
  host.set_error_number(error);
  return holder;
}

WholeFile::WholeFile(Host& host, std::string name) : host_(host), name_(std::move(name)) {}

WholeFile::~WholeFile() {
  if (temporary_.empty()) return;
  try {
    abandon();
  } catch (const UserBreak&) {
    // Only while the run already ends on a break: it is being acted on.
  }
}

// A name taken meanwhile, or a link planted there, is passed over.
bool WholeFile::open() {
  const std::string directory = directory_of(name_);
  for (unsigned number = 0; number < kTemporaryTries; ++number) {
    temporary_ = temporary_copy_name(directory, number);
    file_ = host_.create_new_shared(temporary_);
    if (file_) {
      identity_ = file_->identity();
      return true;
    }
    temporary_.clear();
    const int error = host_.error_number();
    if (error != EEXIST && error != ELOOP) return false;
  }
  return false;
}

bool WholeFile::commit(bool replace) {
  bool ok = !file_ || file_->close();
  ok = ok && host_.rename_file(temporary_, name_, replace);
  if (ok) {
    file_.reset();
    temporary_.clear();
    return true;
  }
  abandon();
  return false;
}

void WholeFile::abandon() {
  if (temporary_.empty()) return;
  const int error = host_.error_number();
  file_.reset();
  const std::string temporary = std::move(temporary_);
  temporary_.clear();
  remove_copy(host_, temporary);
  host_.set_error_number(error);
}

}  // namespace calreg
