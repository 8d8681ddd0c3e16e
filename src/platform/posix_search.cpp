// The directory search: find_first and find_next over a host directory,
// in batches of names in byte order, so that memory does not grow with
// the directory.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <iterator>
#include <map>

#include "platform/posix_host.h"
#include "platform/posix_names.h"
#include "platform/wildcard.h"

namespace calreg {

namespace {

// How many names one pass over a directory keeps: the search's memory does
// not grow with the directory.
constexpr std::size_t kSearchBatch = 1024;

// Of the host spellings of one DOS name, the one the resolver opens: the
// name spelled exactly as the upper-case form, else the first in byte order.
void keep_spelling(std::string& kept, const std::string& dos_name,
                   std::string_view spelling) {
  if (kept == dos_name) return;
  if (spelling == dos_name || spelling < kept) kept = spelling;
}

// One pass over the directory: the next batch of matching names after
// record.last_name, in byte order, each once. 0 or the error number.
int read_search_batch(SearchRecord& record) {
  record.entries.clear();
  record.next = 0;
  DIR* listing = opendir(record.directory.c_str());
  if (listing == nullptr) return errno;

  // DOS name -> the host spelling it stands for.
  std::map<std::string, std::string> batch;
  bool cut = false;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(listing);
    if (entry == nullptr) {
      int error = errno;
      closedir(listing);
      if (error != 0) return error;
      break;
    }
    std::string_view host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    std::string dos_name = upper_case(host_name);
    if (!record.last_name.empty() && dos_name <= record.last_name) continue;
    if (!wildcard_match(record.mask, dos_name)) continue;
    if (batch.size() == kSearchBatch && dos_name > batch.rbegin()->first) {
      cut = true;
      continue;
    }
    auto [place, inserted] = batch.try_emplace(dos_name, host_name);
    if (!inserted) keep_spelling(place->second, dos_name, host_name);
    if (batch.size() > kSearchBatch) {
      batch.erase(std::prev(batch.end()));
      cut = true;
    }
  }

  for (const auto& [dos_name, spelling] : batch) {
    struct stat status;
    bool reached = stat(join_host(record.directory, spelling).c_str(), &status) == 0;
    bool is_regular = reached && S_ISREG(status.st_mode);
    bool is_directory = reached && S_ISDIR(status.st_mode);
    bool hidden = spelling[0] == '.';
    bool wanted = !hidden && (is_regular || (is_directory && record.attributes ==
                                             SearchAttributes::files_and_directories));
    if (!wanted) continue;
    // A backslash in a host name would read as a separator in any DOS name.
    bool nameable = spelling.find('\\') == std::string::npos;
    record.entries.push_back(FoundEntry{nameable ? dos_name : spelling, is_directory,
                                        identity_of(status), nameable});
  }
  if (!batch.empty()) record.last_name = batch.rbegin()->first;
  record.exhausted = !cut;
  return 0;
}

}  // namespace

bool PosixHost::find_first(std::string_view pattern, SearchAttributes attributes,
                           SearchRecord& record) {
  check_break();
  record = SearchRecord{};

  std::size_t drive_length = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
  std::size_t separator = pattern.find_last_of("\\/");
  std::size_t mask_start = (separator == std::string_view::npos ||
                            separator < drive_length)
                               ? drive_length
                               : separator + 1;
  std::string_view directory = pattern.substr(0, mask_start);

  Resolved resolved;
  if (int error = resolve(directory, resolved); error != 0) return fail(error);
  record.directory = resolved.path;
  record.mask = pattern.substr(mask_start);
  record.attributes = attributes;
  record.exhausted = false;
  return find_next(record);
}

bool PosixHost::find_next(SearchRecord& record) {
  check_break();
  while (record.next >= record.entries.size()) {
    if (record.exhausted) return fail(ENOENT);
    if (int error = read_search_batch(record); error != 0) {
      record.exhausted = true;
      record.error = error;
      return fail(error);
    }
  }
  record.current = record.entries[record.next++];
  return true;
}

}  // namespace calreg
