// The cleaned copy against a byte-at-a-time model of the rules, over
// random reports: long stretches of clean CR LF text (which the copy takes
// whole) with now and then a dropped byte, a character outside ASCII or a
// bare LF, across many blocks.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "reading/normaliser.h"
#include "support/fake_host.h"
#include "support/utf8_model.h"

namespace calreg {
namespace {

using testing::utf8_length;

std::string model_copy(const std::string& report) {
  std::string copy;
  for (std::size_t i = 0; i < report.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(report[i]);
    if (b == '\n' && i > 0 && report[i - 1] != '\r') copy += '\r';
    if ((b >= 0x20 && b <= 0x7E) || (b >= 0x09 && b <= 0x0D)) {
      copy += static_cast<char>(b);
    } else if (i == 0 && report.substr(0, 3) == "\xEF\xBB\xBF") {
      i += 2;  // a byte-order mark that begins the file is no character
    } else if (b >= 0x80) {
      copy += '\x7f';
      if (std::size_t length = utf8_length(report, i)) i += length - 1;
    }
  }
  return copy;
}

std::string random_report(std::mt19937& random, std::size_t size, unsigned dirt_per_mille) {
  std::string report;
  while (report.size() < size) {
    unsigned pick = random() % 1000;
    if (pick < dirt_per_mille) {
      report += static_cast<char>(random() % 256);  // anything at all
    } else if (pick < 2 * dirt_per_mille) {
      // Characters outside ASCII, whole or broken: a lead byte and a few
      // bytes that may or may not continue it.
      report += static_cast<char>(0xC0 + random() % 0x40);
      for (unsigned k = random() % 4; k > 0; --k) report += static_cast<char>(0x80 + random() % 0x48);
    } else if (pick < 60) {
      report += "\r\n";
    } else {
      report += static_cast<char>(0x20 + random() % 0x5F);
    }
  }
  return report;
}

TEST(NormaliserModel, CopiesByTheRules) {
  testing::FakeHost host;
  std::mt19937 random(424242);
  for (int round = 0; round < 40; ++round) {
    // Clean reports, nearly clean ones (one dirty block in many) and dirty ones.
    unsigned dirt = std::vector<unsigned>{0, 0, 1, 30}[round % 4];
    std::size_t size = round % 5 == 0 ? 300000 : random() % 5000;
    std::string report = random_report(random, size, round % 4 == 2 ? 0 : dirt);
    if (round % 4 == 2) report[random() % report.size()] = '\n';  // one bare LF somewhere
    host.write_file(host.c_path("WORK/R.TXT"), report);
    std::optional<std::string> name = normalise_report(host, "C:\\WORK\\R.TXT");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(host.read_file(host.host_path(*name)), model_copy(report)) << "round " << round;
    host.remove(*name);
  }
}

}  // namespace
}  // namespace calreg
