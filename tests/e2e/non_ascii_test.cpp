// Characters outside ASCII on the real binary: each keeps its one column,
// so the numbers after it are read where the report has them; it shows as
// "?" in names and header values; and the line tests look through it. A
// decimal comma is read as always, with a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/report_run.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

// A line as a fixed-width writer pads it: `name` counts `name_columns`
// characters, whatever its bytes, and the absorbance starts at column 30.
std::string padded(const std::string& name, std::size_t name_columns, const std::string& at30) {
  return name + std::string(30 - name_columns, ' ') + at30 + "\r\n";
}

const std::string kCalibration =
    "OPERATOR             Ann\r\nSAMPLE      CONC (mg/L)       ABS\r\n"
    "BLANK       0.000             0.000\r\nSTANDARD 1  1.000             0.100\r\n"
    "STANDARD 2  2.000             0.200\r\nSTANDARD 3  3.000             0.300\r\n"
    "STANDARD 4  4.000             0.400\r\nSAMPLE      DIL  REP          ABS\r\n";

class NonAsciiTest : public ReportRunTest {};

TEST_F(NonAsciiTest, AnUmlautKeepsItsColumnInEveryEncoding) {
  const std::vector<std::pair<std::string, std::string>> spellings = {
      {"UTF-8", "W\xC3\xB6" "3"}, {"CP437", "W\x94" "3"}, {"Latin-1", "W\xF6" "3"}};
  for (const auto& [encoding, name] : spellings) {
    RunResult r = run_report(kCalibration + "------------------------------------\r\n" +
                             padded(name, 3, "1.234"));
    EXPECT_NE(results().find(sample_row("W?3", "1.234", "12.34000")), std::string::npos)
        << encoding << "\n" << results();
    EXPECT_TRUE(warnings(r.err).empty()) << encoding << r.err;
  }
  // The same row in the comma-separated layout.
  run_report(kCalibration + "-\r\n" + padded("W\xC3\xB6" "3", 3, "1.234"), {"/C"});
  EXPECT_NE(results("R.CSV").find("\"W?3         \",1.234,12.34000\r\n"), std::string::npos);
}

// In a long report, whose copy is still being made while its first rows
// are read, a character first met deep in the report still shows as "?".
TEST_F(NonAsciiTest, AnUmlautLateInALongReportIsShownAsInAShortOne) {
  std::string text = kCalibration + "------------------------------------\r\n";
  while (text.size() < (3u << 20)) text += padded("PLAIN", 5, "0.100");
  text += padded("W\xC3\xB6" "3", 3, "1.234");
  run_report(text);
  const std::string all = results();
  EXPECT_NE(all.find(sample_row("W?3", "1.234", "12.34000")), std::string::npos);
  EXPECT_EQ(all.find("\xC3"), std::string::npos);
}

TEST_F(NonAsciiTest, LineTestsLookThroughThePlaceholders) {
  std::string text = "\xEF\xBB\xBF" + kCalibration;  // a byte-order mark before the header
  // Rule lines of box-drawing characters: the one under the heading, and
  // others among the samples, in CP437 and UTF-8.
  text += std::string(36, '\xC4') + "\r\n";
  text += padded("\xC3\x96" "L-1", 4, "0.100");  // begins with an O-umlaut: a sample
  text += std::string(36, '\xCD') + "\r\n";
  text += "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\r\n";
  text += "Q\xC3\x84" "C  " + std::string(25, ' ') + "0.245\r\n";  // still a QC reading
  text += padded("S\xC3\xBC" "d-2", 5, "0.200");
  RunResult r = run_report(text);
  std::string all = results();
  EXPECT_NE(all.find("OPERATOR   : Ann\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("5-point curve"), std::string::npos);
  std::string table = all.substr(all.find("=================\r\n") + 19);
  EXPECT_EQ(table, sample_row("?L-1", "0.100", "1.00000") + sample_row("S?d-2", "0.200", "2.00000") +
                       "\r\nEnd of report.\r\n");
  EXPECT_TRUE(warnings(r.err).empty()) << r.err;
}

TEST_F(NonAsciiTest, HeaderValuesShowTheCharacterAsAQuestionMark) {
  run_report("OPERATOR             M\xC3\xBCller Jr. and more\r\n"
             "ANALYSIS DATE        24.09.97\r\nBATCH NUMBER         B\xE2\x82\xAC" "7\r\n" +
             kCalibration.substr(kCalibration.find("SAMPLE")) + "-\r\nS1" +
             std::string(28, ' ') + "0.1\r\n");
  std::string all = results();
  EXPECT_NE(all.find("OPERATOR   : M?ller Jr. a\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("BATCH      : B?7\r\n\r\n"), std::string::npos) << all;
}

TEST_F(NonAsciiTest, ASequenceAcrossTheCopysBlockBoundaryIsOneCharacter) {
  // The normaliser works in blocks of 64 KiB: put the lead byte of the
  // o-umlaut last in the first block, for each of the ways to cut it.
  for (std::size_t cut : {1u, 2u}) {
    std::string text = kCalibration + "------------------------------------\r\n";
    std::string filler = "QC  filler line of the quality control\r\n";
    while (text.size() + filler.size() < 65536 - cut) text += filler;
    text += std::string(65536 - cut - text.size() - 2, ' ') + "\r\n";
    ASSERT_EQ(text.size(), 65536 - cut);
    std::string name = std::string(cut - 1, 'W') + "\xC3\xB6" + "3";
    text += padded(name, cut + 1, "1.234");
    ASSERT_EQ(static_cast<unsigned char>(text[65535]), 0xC3u);
    RunResult r = run_report(text);
    std::string shown = std::string(cut - 1, 'W') + "?3";
    EXPECT_NE(results().find(sample_row(shown, "1.234", "12.34000")), std::string::npos) << cut;
  }
}

TEST_F(NonAsciiTest, EachByteOfAMalformedSequenceIsOneCharacter) {
  std::string text = kCalibration + "-\r\n";
  text += padded("W\xE2\x82" "3", 4, "1.234");         // a sequence cut short
  text += padded("W\xC0\xAF" "3", 4, "0.300");         // an overlong form
  text += padded("W\xED\xA0\x80" "3", 5, "0.400");     // a surrogate
  run_report(text);
  std::string table = results().substr(results().find("=================\r\n") + 19);
  EXPECT_EQ(table, sample_row("W??3", "1.234", "12.34000") + sample_row("W??3", "0.300", "3.00000") +
                       sample_row("W???3", "0.400", "4.00000") + "\r\nEnd of report.\r\n");
}

TEST_F(NonAsciiTest, ADecimalCommaIsReadAsBeforeAndNamed) {
  std::string text = kCalibration;
  text.replace(text.find("3.000"), 5, "3,000");
  text += "-\r\n" + padded("W1", 2, "0,061") + padded("W2", 2, "1,5") +
          padded("W\xC3\xB6" "3", 3, "12,25") + padded("W4", 2, "1.5, 2.5") +
          padded("W5", 2, "1.500");
  RunResult r = run_report(text);
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{
                                 "Decimal comma in the concentration of STANDARD 3 (read as 3)!",
                                 "Insufficient data for linear regression!",
                                 "Decimal comma in the absorbance of W1 (read as 0)!",
                                 "Decimal comma in the absorbance of W2 (read as 1)!",
                                 "Decimal comma in the absorbance of W?3 (read as 12)!",
                             }));
  // No row shows a value read up to a comma, and no line is fitted
  // through a standard read so; a comma followed by a blank ends a plain
  // number.
  std::string all = results();
  EXPECT_NE(all.find("STANDARD 3\t\t     0.300\t        n/a\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find(sample_row("W1", "n/a", "n/a")), std::string::npos) << all;
  EXPECT_NE(all.find(sample_row("W2", "n/a", "n/a")), std::string::npos) << all;
  EXPECT_NE(all.find(sample_row("W4", "1.500", "n/a")), std::string::npos) << all;

  // They count toward the ten warnings of a report.
  text = kCalibration + "-\r\n";
  for (int i = 1; i <= 12; ++i) text += padded("C" + std::to_string(i), i < 10 ? 2 : 3, "0,5");
  r = run_report(text);
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i)
    expected.push_back("Decimal comma in the absorbance of C" + std::to_string(i) + " (read as 0)!");
  expected.push_back("2 more readings like these!");
  EXPECT_EQ(warnings(r.err), expected);
}

}  // namespace
}  // namespace calreg::testing
