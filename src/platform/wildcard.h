// DOS wildcard matching: the name and the pattern are each split at their
// last dot; "*" matches the rest of its part, "?" one character or the end
// of its part. Letters compare without regard to case.
#pragma once

#include <string_view>

namespace calreg {

bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace calreg
