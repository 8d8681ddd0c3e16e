// Names in DOS form: split into drive, directory, name and extension, merge
// them again, make a full path, upper-case. Pure functions: the current
// drive and the current directory of each drive come in a DriveContext, so
// that no host is needed to reason about names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calreg {

// Limits of the parts the split delivers, as the name buffers hold them.
inline constexpr std::size_t kMaxDrive = 2;
inline constexpr std::size_t kMaxDirectory = 65;
inline constexpr std::size_t kMaxName = 8;
inline constexpr std::size_t kMaxExtension = 4;  // the dot included
inline constexpr std::size_t kNameBufferSize = 80;  // 79 characters and NUL

struct PathParts {
  std::string drive;
  std::string directory;
  std::string name;
  std::string extension;
  bool has_drive = false;
  bool has_directory = false;
  bool has_name = false;
  bool has_extension = false;
  bool has_wildcards = false;  // "*" or "?" in the name or extension
};

// The current drive and the current directory of every drive.
// A current directory is in DOS form, begins with "\" and has no trailing
// separator except for the root ("\"). Empty means it cannot be obtained.
struct DriveContext {
  char current_drive = 'C';            // upper-case letter
  std::string directories[26];         // indexed by letter - 'A'

  DriveContext();
  const std::string& directory_of(char drive_letter) const;
  void set_directory(char drive_letter, std::string dos_directory);
};

PathParts split_path(std::string_view path);
std::string merge_path(std::string_view drive, std::string_view directory,
                       std::string_view name, std::string_view extension);
// The absolute form of `path`, or nothing when the drive's current directory
// is unknown, ".." climbs above the root, or the result and its NUL would
// not fit in `buffer_size` bytes.
std::optional<std::string> full_path(std::string_view path,
                                     const DriveContext& drives,
                                     std::size_t buffer_size = kNameBufferSize);
std::string upper_case(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);
bool has_wildcard(std::string_view text);
// A name as it may be printed: each byte below 0x20, and 0x7F, as "?", so
// that a host name cannot end a line, eject a page or move the cursor.
std::string printable_name(std::string_view name);

}  // namespace calreg
