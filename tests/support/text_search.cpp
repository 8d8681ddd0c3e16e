/*
 * Collects bare names from one directory without descending into subdirectories; their order is
 * unspecified, and a directory that can't be opened throws.
 */
#include "support/text_search.h"

#include <filesystem>

namespace calreg::testing {

std::vector<std::string> copies_in(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    // Case matters: CALRE1.$$$ is kept, calre1.$$$ is not.
    if (name.rfind("CALRE", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".$$$")
      found.push_back(name);
  }
  return found;
}

}  // namespace calreg::testing
