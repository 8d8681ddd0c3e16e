// Case probing: a name's spellings in case asked for one by one in a large
// directory, with the last answer kept while the directory is unchanged.
#include "platform/posix_case_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace calreg {

namespace {

// Listing a directory costs in proportion to its size; asking for each
// spelling in case of a name costs in proportion to 2^letters. A run over
// thousands of reports in one directory looks up its temporary name there
// several times a report, so a large directory is probed rather than
// listed when the name has few letters.
constexpr off_t kSmallDirectoryBytes = 32 * 1024;
constexpr int kMostProbedLetters = 6;

// The last probe's answer, with the directory's state just before it was
// asked. The temporary name is looked up twice in a row (is it free, then
// create it); a directory whose change time has not moved since has gained
// and lost no entry, so the second look-up needs one stat, not the probes.
struct ProbeMemo {
  bool valid = false;
  std::string directory;
  std::string component;
  struct stat state {};
  Probe answer = Probe::not_probed;
  std::string best;
};

ProbeMemo& last_probe() {
  static ProbeMemo memo;
  return memo;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged_directory(const struct stat& before, const struct stat& now) {
  return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
         before.st_nlink == now.st_nlink && before.st_size == now.st_size &&
         same_time(before.st_ctim, now.st_ctim) && same_time(before.st_mtim, now.st_mtim);
}

}  // namespace

Probe probe_case_spellings(const std::string& directory, const std::string& component,
                           std::string& best) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < component.size(); ++i) {
    char c = component[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
  }
  if (letters.size() > kMostProbedLetters) return Probe::not_probed;
  ProbeMemo& memo = last_probe();
  struct stat status;
  if (memo.valid && memo.directory == directory && memo.component == component &&
      stat(directory.c_str(), &status) == 0 && unchanged_directory(memo.state, status)) {
    if (memo.answer == Probe::found) best = memo.best;
    return memo.answer;
  }
  memo.valid = false;
  // Each spelling is asked for relative to the open directory: one lookup,
  // not the whole path again.
  int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return Probe::not_probed;
  if (fstat(directory_fd, &status) != 0 || status.st_size <= kSmallDirectoryBytes) {
    ::close(directory_fd);
    return Probe::not_probed;
  }
  const struct stat directory_state = status;

  bool found = false;
  std::string spelling = component;
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = spelling[letters[bit]];
      bool lower = (mask >> bit) & 1;
      if (c >= 'a' && c <= 'z' && !lower) c = static_cast<char>(c - 'a' + 'A');
      if (c >= 'A' && c <= 'Z' && lower) c = static_cast<char>(c - 'A' + 'a');
    }
    if (spelling == component || (found && spelling >= best)) continue;
    if (fstatat(directory_fd, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      best = spelling;
      found = true;
    }
  }
  ::close(directory_fd);
  Probe answer = found ? Probe::found : Probe::absent;
  memo = ProbeMemo{true, directory, component, directory_state, answer, found ? best : ""};
  return answer;
}

}  // namespace calreg
