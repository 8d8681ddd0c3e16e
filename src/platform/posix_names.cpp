// Names without regard to case: a DOS-form name made absolute and resolved
// against the host directories one component at a time, the exact
// spelling first, else the first case-insensitive match in byte order.
#include "platform/posix_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/posix_case_probe.h"
#include "platform/posix_host.h"

namespace calreg {

std::string join_host(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += entry;
  return path;
}

// Components of a path with either separator; empty ones dropped.
std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    std::size_t end = path.find_first_of("\\/");
    std::string_view component = path.substr(0, end);
    if (!component.empty()) components.emplace_back(component);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return components;
}

namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// resolve_component for a component known not to exist as spelled.
std::string resolve_missing_component(const std::string& directory,
                                      const std::string& component) {
  std::string probed;
  switch (probe_case_spellings(directory, component, probed)) {
    case Probe::found: return probed;
    case Probe::absent: return component;
    case Probe::not_probed: break;
  }
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return component;
  std::string best;
  bool found = false;
  while (dirent* entry = readdir(listing)) {
    std::string_view entry_name = entry->d_name;
    if (!equal_ignoring_case(entry_name, component)) continue;
    if (!found || entry_name < best) {
      best = entry_name;
      found = true;
    }
  }
  closedir(listing);
  return found ? best : component;
}

}  // namespace

std::string dos_directory_below(const std::string& root_path,
                                const std::string& directory_path) {
  std::string root = without_trailing_slashes(root_path);
  std::string directory = without_trailing_slashes(directory_path);
  std::string below;
  if (root == "/") {
    if (directory.empty() || directory[0] != '/') return {};
    below = directory.substr(1);
  } else if (directory == root) {
    below.clear();
  } else if (directory.size() > root.size() &&
             directory.compare(0, root.size(), root) == 0 &&
             directory[root.size()] == '/') {
    below = directory.substr(root.size() + 1);
  } else {
    return {};
  }

  std::string dos;
  for (const std::string& component : split_components(below)) {
    if (component == ".") continue;
    if (component == "..") return {};
    dos += '\\';
    for (char c : component) dos += (c == '/') ? '\\' : c;
  }
  if (dos.empty()) dos = "\\";
  return upper_case(dos);
}

std::string resolve_component(const std::string& directory,
                              const std::string& component) {
  struct stat status;
  if (lstat(join_host(directory, component).c_str(), &status) == 0)
    return component;
  return resolve_missing_component(directory, component);
}

// The walk one component at a time would choose every one of the
// directories spelled as given (the exact one wins), so only the last
// component may still need looking for.
bool resolve_spelled_as_given(const std::string& start,
                              const std::vector<std::string>& components,
                              std::string& resolved_path, std::string& resolved_parent) {
  if (components.empty()) return false;
  std::string parent = start;
  for (std::size_t i = 0; i + 1 < components.size(); ++i)
    parent = join_host(parent, components[i]);
  std::string path = join_host(parent, components.back());
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (components.size() > 1 && lstat(parent.c_str(), &status) != 0) return false;
    path = join_host(parent, resolve_missing_component(parent, components.back()));
  }
  resolved_path = std::move(path);
  resolved_parent = std::move(parent);
  return true;
}

std::optional<std::string> printer_device(std::string_view name) {
  PathParts parts = split_path(name);
  if (parts.has_drive || parts.has_directory || !parts.has_name)
    return std::nullopt;
  if (equal_ignoring_case(parts.name, "LPT1") ||
      equal_ignoring_case(parts.name, "PRN"))
    return "lp0";
  if (equal_ignoring_case(parts.name, "LPT2")) return "lp1";
  if (equal_ignoring_case(parts.name, "LPT3")) return "lp2";
  return std::nullopt;
}

FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

// Where the DOS form of the current directory leads by the spelling rule,
// and whether that is the current directory itself, another directory (a
// case twin beside it), or nowhere.
PosixHost::CurrentByName PosixHost::current_directory_by_name(const std::string& root) const {
  const std::string& dos_directory = drives_.directory_of('C');
  if (dos_directory.empty()) return CurrentByName::nowhere;
  std::string path = root;
  for (const std::string& component : split_components(dos_directory))
    path = join_host(path, resolve_component(path, component));
  struct stat by_name;
  struct stat current;
  if (stat(path.c_str(), &by_name) != 0 || !S_ISDIR(by_name.st_mode) ||
      stat(current_host_directory_.c_str(), &current) != 0)
    return CurrentByName::nowhere;
  return identity_of(by_name) == identity_of(current) ? CurrentByName::itself
                                                      : CurrentByName::elsewhere;
}

bool PosixHost::current_directory_named_elsewhere() const {
  return current_by_name_ == CurrentByName::elsewhere;
}

int PosixHost::resolve(std::string_view name, Resolved& resolved) const {
  bool has_drive = name.size() >= 2 && name[1] == ':';
  char drive = has_drive ? upper_case(name.substr(0, 1))[0]
                         : drives_.current_drive;
  auto root = config_.drive_roots.find(drive);
  if (root == config_.drive_roots.end()) return ENOENT;

  std::string start;
  std::vector<std::string> components;
  std::optional<std::string> full =
      full_path(name, drives_, std::numeric_limits<std::size_t>::max());
  if (full) {
    components = split_components(std::string_view(*full).substr(2));
    start = root->second;
    // Names inside the current directory reach it as it is now, whatever
    // case the host gives its components, as long as its DOS form leads
    // there by the rules at all: where an entry spelled exactly so (a
    // case twin) wins, the name means the twin.
    const std::string& current = drives_.directory_of('C');
    std::vector<std::string> current_components = split_components(current);
    bool inside_current = drive == 'C' && current_by_name_ == CurrentByName::itself && !current.empty() &&
                          components.size() >= current_components.size();
    for (std::size_t i = 0; inside_current && i < current_components.size();
         ++i) {
      inside_current = equal_ignoring_case(components[i], current_components[i]);
    }
    if (inside_current) {
      start = current_host_directory_;
      components.erase(components.begin(),
                       components.begin() +
                           static_cast<std::ptrdiff_t>(current_components.size()));
    }
  } else {
    // Only a relative name on drive C: can still be resolved: against the
    // host's own current directory, "." and ".." left to the host.
    std::string_view rest = has_drive ? name.substr(2) : name;
    if (drive != 'C' || (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')))
      return ENOENT;
    components = split_components(rest);
    start = current_host_directory_;
  }

  if (resolve_spelled_as_given(start, components, resolved.path, resolved.parent)) return 0;
  std::string path = start;
  std::string parent = start;
  for (const std::string& component : components) {
    parent = path;
    path = join_host(path, resolve_component(path, component));
  }
  resolved.path = std::move(path);
  resolved.parent = std::move(parent);
  return 0;
}

std::string PosixHost::host_path(std::string_view name) const {
  Resolved resolved;
  if (resolve(name, resolved) != 0) return {};
  return resolved.path;
}

}  // namespace calreg
