// Looking a name up in a large directory by asking for each spelling in
// case, instead of listing the directory.
#pragma once

#include <string>

namespace calreg {

enum class Probe { found, absent, not_probed };

// The first spelling of `component`, in byte order, that differs from it
// only in the case of ASCII letters and exists in `directory`: exactly the
// entry a listing would choose. not_probed when the directory is small or
// the name has too many letters: a listing is then cheaper.
Probe probe_case_spellings(const std::string& directory, const std::string& component,
                           std::string& best);

}  // namespace calreg
