// The cleaned copy, byte for byte: what is dropped, where a CR is put in,
// and that the block boundaries of the copy never show in it.
#include "reading/normaliser.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace calreg {
namespace {

class NormaliserTest : public ::testing::Test {
 protected:
  // The copy of `report`, read back before it is removed.
  std::string copy_of(const std::string& report) {
    host.write_file(host.c_path("WORK/R.TXT"), report);
    std::optional<std::string> name = normalise_report(host, "C:\\WORK\\R.TXT");
    EXPECT_TRUE(name.has_value());
    if (!name) return {};
    std::string bytes = host.read_file(host.host_path(*name));
    host.remove(*name);
    return bytes;
  }
  testing::FakeHost host;
};

TEST_F(NormaliserTest, LineEndsAndDroppedBytes) {
  struct Case {
    std::string report, copy;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\n\rb\n\r", "a\r\n\rb\r\n\r"},
      {"\nA\n", "\nA\r\n"},  // a leading LF gets no CR
      // Control bytes and DEL vanish; each byte above 0x7F that is no part
      // of a UTF-8 sequence is one character, and so one placeholder.
      {std::string("x\0\x1a\x1b[1m\x7f\x80\xff" "y\n", 12), "x[1m\x7f\x7fy\r\n"},
      {std::string("a\x1b\nb", 4), "a\r\nb"},  // an LF after a dropped byte still gets its CR
      {"\t\v\f ok\n", "\t\v\f ok\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_of(c.report), c.copy);
}

// One placeholder a character: a well-formed UTF-8 sequence of 2 to 4
// bytes (RFC 3629) is one, every other byte from 0x80 on is one.
TEST_F(NormaliserTest, EachCharacterOutsideAsciiIsOnePlaceholder) {
  struct Case {
    std::string report, copy;
  };
  const std::vector<Case> cases = {
      {"W\xC3\xB6" "3", "W\x7f" "3"},           // UTF-8 o-umlaut
      {"W\x94" "3", "W\x7f" "3"},                // the same in CP437
      {"W\xF6" "3", "W\x7f" "3"},                // and in Latin-1
      {"\xE2\x94\x80\xE2\x94\x80", "\x7f\x7f"},  // U+2500, a rule line
      {"\xC4\xCD\xC4", "\x7f\x7f\x7f"},          // CP437 box drawing
      {"\xF0\x9F\x98\x80!", "\x7f!"},             // four bytes
      {"\xF4\x8F\xBF\xBF", "\x7f"},               // U+10FFFF
      {"\xEF\xBB\xBF" "A\xEF\xBB\xBF", "A\x7f"},     // a byte-order mark counts only inside
      {"\xEF\xBB\xBF\n", "\r\n"},
      {"\xEF\xBB" "A", "\x7f\x7f" "A"},
      // Malformed: each byte on its own.
      {"\xE2\x82" "A", "\x7f\x7f" "A"},            // cut short
      {"\xC3" "\n", "\x7f\r\n"},                   // cut by a line end
      {"\xC0\xAF", "\x7f\x7f"},                    // overlong
      {"\xE0\x80\xAF", "\x7f\x7f\x7f"},          // overlong, three bytes
      {"\xED\xA0\x80", "\x7f\x7f\x7f"},          // a surrogate
      {"\xF4\x90\x80\x80", "\x7f\x7f\x7f\x7f"},  // above U+10FFFF
      {"\xF5\x80", "\x7f\x7f"},
      {"\xBF\xBF", "\x7f\x7f"},                    // continuation bytes alone
      {"\xE2\xE2\x82\xAC", "\x7f\x7f"},          // a lead, then a whole euro sign
      {"\xC3", "\x7f"},                              // cut by the end of the file
      {"\xC3\x1b\xB6", "\x7f\x7f"},               // a dropped byte breaks it too
  };
  for (const auto& c : cases) {
    std::string hex;
    for (unsigned char b : c.report) hex += std::to_string(b) + " ";
    EXPECT_EQ(copy_of(c.report), c.copy) << hex;
  }
}

TEST_F(NormaliserTest, ASequenceAcrossABlockBoundaryIsOneCharacter) {
  for (std::size_t cut = 1; cut <= 3; ++cut) {
    std::string report(65536 - cut, 'x');
    report += "\xF0\x9F\x98\x80\n";
    std::string expected(65536 - cut, 'x');
    expected += "\x7f\r\n";
    EXPECT_EQ(copy_of(report), expected) << cut;

    // Broken off right after the boundary: each byte before it counts.
    std::string broken(65536 - cut, 'x');
    broken += std::string("\xF0\x9F\x98", cut) + "\n";
    std::string broken_copy(65536 - cut, 'x');
    broken_copy += std::string(cut, '\x7f') + "\r\n";
    EXPECT_EQ(copy_of(broken), broken_copy) << cut;
  }
}

TEST_F(NormaliserTest, BlockBoundariesDoNotShow) {
  // Whatever the block size, an LF right after a boundary must look back
  // at the byte before it: give every offset around the large sizes one.
  for (std::size_t boundary : {1024u, 4096u, 65536u}) {
    for (std::size_t shift : {0u, 1u}) {
      std::string after_cr(boundary - 1 + shift, 'x');
      after_cr += "\r\nz";
      std::string expected_cr = after_cr;
      EXPECT_EQ(copy_of(after_cr), expected_cr) << boundary << " " << shift;

      std::string after_x(boundary + shift, 'x');
      after_x += "\nz";
      std::string expected_x(boundary + shift, 'x');
      expected_x += "\r\nz";
      EXPECT_EQ(copy_of(after_x), expected_x) << boundary << " " << shift;
    }
  }
}

TEST_F(NormaliserTest, TheLowestFreeNumberInTheFirstUsableDirectory) {
  host.make_directory(host.c_path("T"));
  host.env["TMP"] = "C:\\T";
  host.write_file(host.c_path("T/CALRE0.$$$"), "taken");
  host.write_file(host.c_path("T/calre1.$$$"), "taken too");
  EXPECT_EQ(find_temporary_name(host), "C:\\T\\CALRE2.$$$");
  host.env["TMP"] = "/no/such/dir";
  host.env["TEMP"] = "C:/T/";  // a name ending in a separator gets none added
  EXPECT_EQ(find_temporary_name(host), "C:/T/CALRE2.$$$");
  host.env.clear();
  EXPECT_EQ(find_temporary_name(host), "CALRE0.$$$");
}

// The run's copy is made once and cleaned into again for each report: a
// shorter report after a longer one must read back as itself alone, with
// nothing of the report before it, and the copy keeps its first name even
// when a lower number comes free meanwhile.
TEST_F(NormaliserTest, TheWorkingCopyIsEmptiedForEachReport) {
  host.make_directory(host.c_path("T"));
  host.env["TMP"] = "C:\\T";
  host.write_file(host.c_path("T/CALRE0.$$$"), "another run's");
  const std::vector<std::string> reports = {std::string(200000, 'a') + "\n", "b\n", "",
                                            "\x1b" "c\n"};
  const std::vector<std::string> copies = {std::string(200000, 'a') + "\r\n", "b\r\n", "",
                                           "c\r\n"};
  WorkingCopy copy(host);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    host.write_file(host.c_path("WORK/R.TXT"), reports[i]);
    ASSERT_TRUE(copy.fill("C:\\WORK\\R.TXT"));
    EXPECT_EQ(copy.name(), "C:\\T\\CALRE1.$$$");
    std::string back;
    char buffer[4096];
    for (long got; (got = copy.file().read(buffer, sizeof buffer)) > 0;)
      back.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(back, copies[i]);
    if (i == 1) host.remove("C:\\T\\CALRE0.$$$");
  }
  copy.remove();
  EXPECT_FALSE(copy.held());
  EXPECT_FALSE(host.exists(host.c_path("T/CALRE1.$$$")));
  EXPECT_TRUE(host.exists(host.c_path("T")));
}

}  // namespace
}  // namespace calreg
