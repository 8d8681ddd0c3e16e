// The cleaned copy, byte for byte: what is dropped, where a CR is put in,
// and that the block boundaries of the copy never show in it.
#include "report/normaliser.h"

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
      {std::string("x\0\x1a\x1b[1m\x7f\x80\xff" "y\n", 12), "x[1my\r\n"},
      {std::string("a\x1b\nb", 4), "a\r\nb"},  // an LF after a dropped byte still gets its CR
      {"\t\v\f ok\n", "\t\v\f ok\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_of(c.report), c.copy);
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

}  // namespace
}  // namespace calreg
