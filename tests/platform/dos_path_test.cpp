/*
 * Checks the handling of DOS-style names: cutting a path into parts, joining parts again, making a
 * name absolute, and comparing or raising case. Splitting and merging work on text alone, while
 * full_path also needs a DriveContext, which supplies the current drive and a directory for each
 * drive. Most tests walk a table of inputs and expected results, with the limits on length and the
 * failures tested separately.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace calreg {
namespace {

// An empty string means the part is absent; the test derives the expected has_ flags from that.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(SplitPath, PartsOfTypicalNames) {
  // Leading blanks are dropped, the last dot starts the extension ("a.b.c" gives "a.b" and ".c"),
  // and the three-character limit does not count the dot, so ".text" becomes ".tex".
  const SplitCase cases[] = {
      {"C:\\WORK\\BATCH7.TXT", "C:", "\\WORK\\", "BATCH7", ".TXT"},
      {"batch7", "", "", "batch7", ""},
      {"d:\\out\\", "d:", "\\out\\", "", ""},
      {"a/b/c.d", "", "a/b/", "c", ".d"},
      {"d:", "d:", "", "", ""},
      {"d:*.*", "d:", "", "*", ".*"},
      {"a.b.c", "", "", "a.b", ".c"},
      {"  batch7.txt", "", "", "batch7", ".txt"},
      // "." and ".." name directories.
      {".", "", ".", "", ""},
      {"..", "", "..", "", ""},
      {"d:\\data\\..", "d:", "\\data\\..", "", ""},
      // Parts are cut to eight-plus-three.
      {"longfilename.text", "", "", "longfile", ".tex"},
      {"lpt1:", "", "", "lpt1:", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
    EXPECT_EQ(parts.has_drive, *c.drive != '\0');
    EXPECT_EQ(parts.has_directory, *c.directory != '\0');
    EXPECT_EQ(parts.has_name, *c.name != '\0');
    EXPECT_EQ(parts.has_extension, *c.extension != '\0');
  }
}

TEST(SplitPath, LoneDotIsAnExtension) {
  PathParts parts = split_path("batch7.");
  EXPECT_EQ(parts.name, "batch7");
  EXPECT_TRUE(parts.has_extension);
  EXPECT_EQ(parts.extension, ".");
}

// In the last case the star stands in the directory, so the flag stays false although the path
// contains one.
TEST(SplitPath, WildcardFlagCoversNameAndExtensionOnly) {
  EXPECT_TRUE(split_path("d:\\data\\*.txt").has_wildcards);
  EXPECT_TRUE(split_path("b?.txt").has_wildcards);
  EXPECT_TRUE(split_path("b.t?t").has_wildcards);
  EXPECT_FALSE(split_path("d:\\d*\\b.txt").has_wildcards);
}

TEST(SplitPath, DirectoryCutAndOnlyEightyCharactersLookedAt) {
  // The directory is 1 + 70 + 1 = 72 characters and NAME.TXT adds 8, exactly the 80 looked at. The
  // name is therefore still found, although only 65 characters of the directory are kept.
  std::string directory = "\\" + std::string(70, 'D') + "\\";
  PathParts parts = split_path(directory + "NAME.TXT");
  EXPECT_EQ(parts.directory, directory.substr(0, 65));
  EXPECT_EQ(parts.name, "NAME");

  // The separator past the 80th character is never seen: all is a name.
  std::string long_name = std::string(85, 'N') + "\\X";
  parts = split_path(long_name);
  EXPECT_FALSE(parts.has_directory);
  EXPECT_EQ(parts.name, std::string(8, 'N'));
}

// The eight-character (and three-character) cut counts bytes, as designed,
// but never ends inside a well-formed UTF-8 character: that character is
// left out whole. Bytes that form no character are cut as they come.
TEST(SplitPath, TheCutNeverSplitsAUtf8Character) {
  // In the first case "a" and three two-byte characters make 7 bytes; a fourth would need bytes 8
  // and 9, so it is dropped and the name ends at 7. With "ab" in front, three of them fill the 8
  // exactly.
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
  } cases[] = {
      {"a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "a\xC3\xA4\xC3\xA4\xC3\xA4", ""},
      {"ab\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "ab\xC3\xA4\xC3\xA4\xC3\xA4", ""},
      {"abcdef\xE2\x82\xAC.txt", "abcdef", ".txt"},
      {"abcde\xE2\x82\xACx", "abcde\xE2\x82\xAC", ""},
      {"abcdefg\xF0\x9F\x98\x80", "abcdefg", ""},
      {"r.t\xC3\xA4\xC3\xA4", "r", ".t\xC3\xA4"},
      {"r.ab\xC3\xA4", "r", ".ab"},
      {"abcdefg\xC3(", "abcdefg\xC3", ""},      // no character: cut as it comes
      {"abcdefg\xA4\xA4", "abcdefg\xA4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(MergePath, JoinsPartsWithSeparatorsAndDot) {
  struct Case {
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    const char* merged;
  };
  // A separator, dot or colon is added only where the part lacks it: "\WORK" gains a backslash,
  // "dir/" keeps its slash, "TXT" gains a dot and "d" a colon. An empty directory adds no
  // separator, so "D:*.*" stays relative to its drive.
  const Case cases[] = {
      {"C:", "\\WORK", "A", "TXT", "C:\\WORK\\A.TXT"},
      {"", "\\WORK\\", "A", ".TXT", "\\WORK\\A.TXT"},
      {"", "dir/", "x", "", "dir/x"},
      {"D:", "", "*", ".*", "D:*.*"},
      {"", "", "A", ".", "A."},
      {"d", "", "A", "", "d:A"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge_path(c.drive, c.directory, c.name, c.extension), c.merged);
  }
}

// GoogleTest builds a fresh fixture for each test, so a test may change the directory of C without
// affecting the others.
class FullPath : public ::testing::Test {
 protected:
  FullPath() { drives.set_directory('C', "\\WORK"); }
  DriveContext drives;
};

TEST_F(FullPath, MakesAbsoluteNames) {
  struct Case {
    const char* path;
    const char* full;
  };
  // Relative names start from the directory of their own drive: \WORK on C, the root on D. A
  // trailing separator is dropped except at the root, and the drive letter keeps its case.
  const Case cases[] = {
      {"batch7.txt", "C:\\WORK\\batch7.txt"},  // case kept
      {"..\\x", "C:\\x"},
      {"..", "C:\\"},
      {".", "C:\\WORK"},
      {"", "C:\\WORK"},
      {"\\", "C:\\"},
      {"C:\\WORK\\", "C:\\WORK"},
      {"D:x", "D:\\x"},
      {"D:", "D:\\"},
      {"a/./b//c", "C:\\WORK\\a\\b\\c"},
      {"C:\\a\\..\\b", "C:\\b"},
      {"/tmp/CALRE0.$$$", "C:\\tmp\\CALRE0.$$$"},
      {"d:\\data\\*.txt", "d:\\data\\*.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<std::string> full = full_path(c.path, drives);
    // Stops the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, c.full);
  }
}

TEST_F(FullPath, FailsAboveRootUnknownDirectoryOrBadDrive) {
  // \WORK is one level deep, so the second ".." would climb above the root; drive D is at its
  // root, where one is already too many.
  EXPECT_FALSE(full_path("..\\..\\x", drives));
  EXPECT_FALSE(full_path("D:..", drives));
  EXPECT_FALSE(full_path("1:x", drives));
  // An empty directory stands for an unknown one: relative names then fail, while a name starting
  // at the root does not need it and still succeeds.
  drives.set_directory('C', "");
  EXPECT_FALSE(full_path("x", drives));
  EXPECT_EQ(full_path("\\x", drives), "C:\\x");
}

TEST_F(FullPath, ResultAndNulMustFitTheBuffer) {
  // "C:\WORK\" is 8 characters; 71 more make 79, the most 80 bytes hold.
  std::string fits(71, 'N');
  std::string too_long(72, 'N');
  EXPECT_EQ(full_path(fits, drives)->size(), 79u);
  EXPECT_FALSE(full_path(too_long, drives));
  // The limit counts the closing NUL: 8 + 72 = 80 characters need a size of 81.
  EXPECT_TRUE(full_path(too_long, drives, 81));
}

TEST(DriveContext, EveryDriveStartsAtItsRoot) {
  DriveContext drives;
  EXPECT_EQ(drives.current_drive, 'C');
  EXPECT_EQ(drives.directory_of('a'), "\\");
  EXPECT_EQ(drives.directory_of('Z'), "\\");
  drives.set_directory('c', "\\HOME");
  EXPECT_EQ(drives.directory_of('C'), "\\HOME");
  // A character that is no drive letter gives the empty string, not the root.
  EXPECT_EQ(drives.directory_of('1'), "");
}

TEST(CaseRules, OnlyAsciiLettersChange) {
  // The byte E4 is a lower-case letter in some code pages, C4 its capital, yet neither is folded;
  // the result does not depend on a code page.
  EXPECT_EQ(upper_case("c:\\work\\b7-\xe4.txt"), "C:\\WORK\\B7-\xe4.TXT");
  EXPECT_TRUE(equal_ignoring_case("Lpt1", "LPT1"));
  EXPECT_FALSE(equal_ignoring_case("LPT1", "LPT"));
  EXPECT_FALSE(equal_ignoring_case("\xe4", "\xc4"));
}

}  // namespace
}  // namespace calreg
