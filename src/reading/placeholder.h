// The byte that stands in the cleaned copy for one character outside ASCII,
// so that every column after it stays where the report has it; and the
// line tests, which look through it as if the character were not there.
#pragma once

#include <string>
#include <string_view>

namespace calreg {

// DEL: the cleaning drops every DEL of the report, so the copy holds this
// byte only where a character stood.
inline constexpr char kPlaceholder = '\x7f';

// How a placeholder is shown in a name or a header value, so that the
// results file stays ASCII.
inline constexpr char kPlaceholderShown = '?';

// A plain loop rather than memchr: the texts tested on every line are a
// name or a key long, where the call would cost more than the search.
inline bool holds_placeholder(std::string_view text) {
  bool found = false;
  for (char c : text) found |= c == kPlaceholder;
  return found;
}

inline std::string without_placeholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != kPlaceholder) out += c;
  }
  return out;
}

// Whether `line` begins with `key` once its placeholders are left out. The
// key holds none, so the line's plain text decides unless a placeholder
// stands where it first differs from the key.
inline bool begins_with_key(std::string_view line, std::string_view key) {
  std::size_t k = 0;
  while (k < key.size() && k < line.size() && line[k] == key[k]) ++k;
  if (k == key.size()) return true;
  if (k == line.size() || line[k] != kPlaceholder) return false;
  for (char c : line.substr(k)) {
    if (k == key.size()) break;
    if (c == kPlaceholder) continue;
    if (c != key[k]) return false;
    ++k;
  }
  return k == key.size();
}

// The text as a results file or the console shows it.
inline std::string shown_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == kPlaceholder) c = kPlaceholderShown;
  }
  return out;
}

}  // namespace calreg
