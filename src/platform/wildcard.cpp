// DOS wildcard matching. The name and the pattern are compared part by
// part (before and after the last dot), so "*" never crosses into the
// extension and "*" alone matches only names without one.
#include "platform/wildcard.h"

namespace calreg {

namespace {

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

struct NameParts {
  std::string_view base;
  std::string_view extension;  // without the dot
};

NameParts split_at_last_dot(std::string_view text) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

bool part_matches(std::string_view pattern, std::string_view part) {
  std::size_t position = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (position < part.size()) ++position;
      continue;
    }
    if (position >= part.size() || upper_char(part[position]) != upper_char(p))
      return false;
    ++position;
  }
  return position == part.size();
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  NameParts pattern_parts = split_at_last_dot(pattern);
  NameParts name_parts = split_at_last_dot(name);
  return part_matches(pattern_parts.base, name_parts.base) &&
         part_matches(pattern_parts.extension, name_parts.extension);
}

}  // namespace calreg
