#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace calreg {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(WildcardMatch, DosRules) {
  const MatchCase cases[] = {
      {"*.*", "BATCH7.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".PROFILE", true},
      {"*", "README", true},
      {"*", "BATCH7.TXT", false},  // "*" alone: no extension
      {"*.TXT", "batch7.txt", true},
      {"*.TXT", "BATCH7.TX", false},
      {"*.TXT", "BATCH7.TXTX", false},
      {"B*.TXT", "B8.TXT", true},
      {"B*.TXT", "A8.TXT", false},
      {"B*X.TXT", "BATCH.TXT", true},  // "*" takes the rest of its part
      {"B?.TXT", "B8.TXT", true},
      {"B?.TXT", "B.TXT", true},  // "?" matches the end of the part
      {"B?.TXT", "B78.TXT", false},
      {"B??8.TXT", "B8.TXT", false},
      {"*.T?T", "A.TXT", true},
      {"*.T?T", "A.TT", false},
      {"*.?", "A", true},
      {"BATCH7", "BATCH7.TXT", false},
      {"BATCH7.", "BATCH7", true},
      {"A.B.*", "A.B.C", true},  // split at the last dot
      {"*.C", "A.B.C", true},
      {"LONGFILENAME.*", "longfilename.text", true},  // long names whole
      {"LONGFILE.*", "longfilename.text", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
}

}  // namespace
}  // namespace calreg
