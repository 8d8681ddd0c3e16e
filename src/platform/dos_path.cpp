// DOS-form names: split, merge, full path, upper case. Nothing here asks
// the host; the current directories come in a DriveContext.
#include "platform/dos_path.h"

#include <vector>

namespace calreg {

namespace {

// How much of a path the split looks at.
constexpr std::size_t kSplitLookAt = 80;

// Both separators are accepted on input, as in the find calls below, while the code that builds
// paths adds only a backslash.
bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Gives 0 to 25 for a letter in either case, so 'c' and 'C' both give 2, and -1 for anything else.
// Callers test the sign before they index directories with it.
int drive_index(char letter) {
  if (!is_letter(letter)) return -1;
  return upper_char(letter) - 'A';
}

std::string cut(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, limit));
}

bool in_range(std::string_view text, std::size_t at, unsigned low, unsigned high) {
  if (at >= text.size()) return false;
  unsigned b = static_cast<unsigned char>(text[at]);
  return b >= low && b <= high;
}

// The length of the well-formed UTF-8 sequence at `at`, or 1 for an ASCII
// byte or a byte that begins none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  // Needs `at` to lie inside the text, because the lead byte is read without a check.
  unsigned lead = static_cast<unsigned char>(text[at]);
  unsigned second_low = 0x80;
  unsigned second_high = 0xBF;
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  }
  // Stray continuation bytes, 0xC0, 0xC1 and leads above 0xF4 matched no branch above and count as
  // one byte each, so a caller always moves forward.
  if (length == 1) return 1;
  if (!in_range(text, at + 1, second_low, second_high)) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in_range(text, at + i, 0x80, 0xBF)) return 1;
  }
  return length;
}

// A name part cut to `limit` bytes, but never inside a well-formed UTF-8
// character: one that would not fit is left out whole, so that the host
// name made from the part stays valid UTF-8.
std::string cut_name_part(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // `end` stops only between whole sequences. With a limit of 8, seven ASCII letters followed by a
  // two-byte character give next = 9, so the result keeps 7 bytes.
  std::size_t end = 0;
  while (end < limit) {
    std::size_t next = end + sequence_length(text, end);
    if (next > limit) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

DriveContext::DriveContext() {
  // Each drive starts at its root rather than empty, since an empty entry means unknown and makes
  // full_path fail for relative names.
  for (std::string& directory : directories) directory = "\\";
}

const std::string& DriveContext::directory_of(char drive_letter) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string unknown;
  int index = drive_index(drive_letter);
  if (index < 0) return unknown;
  return directories[index];
}

void DriveContext::set_directory(char drive_letter, std::string dos_directory) {
  int index = drive_index(drive_letter);
  if (index < 0) return;
  directories[index] = std::move(dos_directory);
}

// Works on views and copies only at the cuts. " C:\DATA\REPORT.TXT" loses its blank, then gives
// "C:", "\DATA\", "REPORT" and ".TXT".
PathParts split_path(std::string_view path) {
  PathParts parts;
  std::size_t start = 0;
  while (start < path.size() && (path[start] == ' ' || path[start] == '\t'))
    ++start;
  std::string_view rest = path.substr(start, kSplitLookAt);

  // Any byte before the colon passes as a drive here; full_path is the one that refuses a
  // non-letter.
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive = cut(rest, kMaxDrive);
    rest.remove_prefix(2);
  }

  std::size_t last_separator = rest.find_last_of("\\/");
  std::string_view directory;
  std::string_view final_component = rest;
  if (last_separator != std::string_view::npos) {
    // The separator stays with the directory, so merge_path can join the parts again without
    // adding one.
    directory = rest.substr(0, last_separator + 1);
    final_component = rest.substr(last_separator + 1);
  }

  // "." and ".." name directories, never files.
  if (final_component == "." || final_component == "..") {
    directory = rest;
    final_component = {};
  }

  // The last dot decides: "A.B.TXT" gives "A.B" and ".TXT", and ".TXT" alone gives an empty name
  // with an extension.
  std::size_t dot = final_component.rfind('.');
  std::string_view name = final_component;
  std::string_view extension;
  if (dot != std::string_view::npos) {
    name = final_component.substr(0, dot);
    extension = final_component.substr(dot);
  }

  parts.directory = cut(directory, kMaxDirectory);
  parts.name = cut_name_part(name, kMaxName);
  parts.extension = cut_name_part(extension, kMaxExtension);
  // The flags describe the parts as delivered, after cutting.
  parts.has_drive = !parts.drive.empty();
  parts.has_directory = !parts.directory.empty();
  parts.has_name = !parts.name.empty();
  parts.has_extension = !parts.extension.empty();
  parts.has_wildcards = has_wildcard(parts.name) || has_wildcard(parts.extension);
  return parts;
}

std::string merge_path(std::string_view drive, std::string_view directory,
                       std::string_view name, std::string_view extension) {
  std::string path;
  // Only the first character of the drive is used, so "C" and "C:" both give "C:".
  if (!drive.empty()) {
    path += drive[0];
    path += ':';
  }
  path += directory;
  // An empty directory gets no separator: "C:" with name "A" must stay "C:A", relative to that
  // drive's current directory, and not become "C:\A".
  if (!directory.empty() && !is_separator(directory.back())) path += '\\';
  path += name;
  if (!extension.empty()) {
    if (extension[0] != '.') path += '.';
    path += extension;
  }
  return path;
}

std::optional<std::string> full_path(std::string_view path,
                                     const DriveContext& drives,
                                     std::size_t buffer_size) {
  char drive = drives.current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path[0];
    path.remove_prefix(2);
  }
  if (drive_index(drive) < 0) return std::nullopt;

  std::string joined;
  // No leading separator means relative to the drive's current directory. For the root this
  // produces a doubled separator, whose empty component the loop below drops.
  if (path.empty() || !is_separator(path[0])) {
    const std::string& current = drives.directory_of(drive);
    if (current.empty()) return std::nullopt;
    joined = current;
    joined += '\\';
  }
  joined += path;

  // These are views into `joined`, which must stay unchanged until the result is built.
  std::vector<std::string_view> components;
  std::string_view remaining = joined;
  while (!remaining.empty()) {
    std::size_t end = remaining.find_first_of("\\/");
    std::string_view component = remaining.substr(0, end);
    remaining.remove_prefix(end == std::string_view::npos ? remaining.size()
                                                          : end + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // With current directory "\A\B", the path "..\C" pops B and gives "\A\C"; one ".." more than
      // there are components fails.
      if (components.empty()) return std::nullopt;
      components.pop_back();
      continue;
    }
    components.push_back(component);
  }

  std::string result;
  // The drive letter keeps the case it came in; nothing here folds it.
  result += drive;
  result += ':';
  // Only the root ends in a separator, as in "C:\"; otherwise each component brings its own
  // leading one.
  if (components.empty()) result += '\\';
  for (std::string_view component : components) {
    result += '\\';
    result += component;
  }
  // The extra one is the NUL: with the default of 80, a result of 79 characters fits and one of 80
  // does not.
  if (result.size() + 1 > buffer_size) return std::nullopt;
  return result;
}

std::string upper_case(std::string_view text) {
  std::string result(text);
  // Only ASCII letters change, so UTF-8 bytes pass untouched and the length stays the same.
  for (char& c : result) c = upper_char(c);
  return result;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  }
  return true;
}

bool has_wildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string printable_name(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    // Without the unsigned value, bytes from 0x80 up could be negative where char is signed and
    // would be masked as control characters.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace calreg
