// Small helpers the tests share: how often a text occurs, the lines of a
// results file, the DOS form CALREG shows for a host path, and the
// temporary copies left behind.
#pragma once

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace calreg::testing {

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The lines of a results file, CR LF taken off.
inline std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// The DOS form CALREG shows for a host path below "/".
inline std::string dos_name(const std::string& host_path) {
  std::string name = "C:";
  for (char c : host_path)
    name += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The same for a path whose links are first resolved, as the working
// directory has them.
inline std::string dos_form(const std::string& host_path) {
  return dos_name(std::filesystem::canonical(host_path).string());
}

// Names of the temporary copies (CALREn.$$$) left in a host directory.
std::vector<std::string> copies_in(const std::string& directory);

}  // namespace calreg::testing
