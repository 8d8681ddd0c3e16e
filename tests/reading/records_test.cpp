// The records one report's analysis tells its receivers, in order: a
// recording receiver takes them down as text, for a table of small
// reports.
#include "reading/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "layouts/console_warnings.h"
#include "reading/analysis_state.h"
#include "reading/normaliser.h"
#include "reading/reader.h"
#include "support/fake_host.h"
#include "support/memory_file.h"

namespace calreg {
namespace {

// Strips spaces, LFs and CRs from the end only, so leading blanks still show in a record. The
// result is a string of its own, which lets a recorder keep it after the record's views are gone.
// "SMITH\r\n" becomes "SMITH", and text made up of nothing but these characters becomes empty.
std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

// Four decimals hide rounding noise but keep its sign: a tiny negative intercept prints as
// "-0.0000", and the tables below expect exactly that. A value that is not a number prints as
// "nan". snprintf cuts a result longer than 31 characters instead of overrunning the buffer.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. Until it is named, such a kind comes out as "?" and fails the comparison
// with a table's text.
const char* kind_name(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::number: return "number";
    case ReadingKind::no_number: return "no_number";
    case ReadingKind::out_of_range: return "out_of_range";
    case ReadingKind::decimal_comma: return "decimal_comma";
    case ReadingKind::begun_left: return "begun_left";
  }
  return "?";
}

// These names are what the expected records say after "warning ". They identify the kind alone;
// the wording of a warning is compared separately, through warning_text.
const char* warning_name(WarningKind kind) {
  switch (kind) {
    case WarningKind::few_standards: return "few_standards";
    case WarningKind::no_line: return "no_line";
    case WarningKind::ill_conditioned: return "ill_conditioned";
    case WarningKind::standard_out_of_order: return "standard_out_of_order";
    case WarningKind::standard_repeated: return "standard_repeated";
    case WarningKind::beyond_four: return "beyond_four";
    case WarningKind::other_unit: return "other_unit";
    case WarningKind::lone_cr: return "lone_cr";
    case WarningKind::reading: return "reading";
    case WarningKind::concentration_out_of_range: return "concentration_out_of_range";
    case WarningKind::line_not_read: return "line_not_read";
    case WarningKind::name_cut: return "name_cut";
    case WarningKind::more_warnings: return "more_warnings";
    case WarningKind::calibration_as_samples: return "calibration_as_samples";
    case WarningKind::no_samples: return "no_samples";
  }
  return "?";
}

// The words that open a line record. Both gaps begin with "no line:" and then give their reason,
// so a table tells a standard that could not be read from points that allow no fit.
const char* gap_name(LineGap gap) {
  switch (gap) {
    case LineGap::none: return "line";
    case LineGap::unread_point: return "no line: unread point";
    case LineGap::no_fit: return "no line: no fit";
  }
  return "?";
}

// Flattens each record to one string at the moment it is told, so a whole analysis can be
// compared, order included, with a plain list after analyse_report has returned. The optional
// parts of a record are appended only when present, which makes their absence part of what is
// checked.
class RecordingReceiver : public ReportReceiver {
 public:
  std::vector<std::string> records;
  // The warnings' texts run together with nothing put between them, so that the sum can be
  // compared directly with what the console receiver wrote to host.err.
  std::string warning_text;

  void report_begins(const ReportBegins& r) override {
    // A header field keeps the line end of a short value, as it is shown.
    records.push_back("begins " + std::string(r.report_path) + " " +
                      trimmed(r.header.operator_name) + " " + trimmed(r.header.batch_date) +
                      " " + trimmed(r.header.batch_name));
  }
  // The value is written whatever its kind: an absorbance of OVER is expected as "0.0000
  // no_number". The tables thus also pin the number that accompanies an unusable reading.
  void calibration_point(const CalibrationPointRecord& r) override {
    records.push_back("point " + std::to_string(r.index) + " " + trimmed(r.name) + " " +
                      number(r.concentration.value) + " " + kind_name(r.concentration.kind) +
                      " " + number(r.absorbance.value) + " " + kind_name(r.absorbance.kind));
  }
  // The fit's numbers are written even when there is no line; the tables then expect slope 1,
  // intercept 0 and r 0. FullRecordingReceiver relies on this method pushing exactly one record,
  // which it then extends.
  void calibration_line(const LineRecord& r) override {
    std::string text = std::string(gap_name(r.gap)) + " " + std::to_string(r.point_count) +
                       " slope " + number(r.fit.slope) + " intercept " +
                       number(r.fit.intercept) + " r " + number(r.fit.correlation);
    // Three outcomes are kept apart: no statistics in the record adds nothing, statistics that are
    // present but not available add " no statistics", and available ones add x_c.
    if (r.statistics)
      text += r.statistics->available() ? " x_c=" + number(r.statistics->x_c)
                                        : std::string(" no statistics");
    if (r.acceptance) text += " acceptance " + acceptance_verdict(*r.acceptance);
    records.push_back(text);
  }
  // A sample without a usable concentration shows "nan" in that place. The interval and the flag
  // follow only if the record carries them, so "sample S1 0.1500 number 1.5000" also states that
  // there was neither.
  void sample(const SampleRecord& r) override {
    std::string text = "sample " + trimmed(r.name) + " " + number(r.absorbance.value) + " " +
                       kind_name(r.absorbance.kind) + " " + number(r.concentration);
    if (r.uncertainty) text += " +/-" + number(*r.uncertainty);
    if (r.flag != SampleFlag::none) text += " " + std::string(flag_text(r.flag));
    records.push_back(text);
  }
  // The kind goes among the records, which fixes where the warning falls between the others: a
  // reading's warning, for example, is expected just before the point or sample it concerns. The
  // text is gathered apart, for the comparison with the console.
  void warning(const WarningRecord& r) override {
    records.push_back(std::string("warning ") + warning_name(r.kind));
    warning_text += r.text;
  }
  void report_ends(const ReportEnds& r) override {
    records.push_back(r.samples_accepted ? "ends" : "ends without samples");
  }
};

// A report line: `name` in its columns, then the concentration at column
// 12 and the absorbance at column 30 (either may be left out).
std::string row(const std::string& name, const std::string& concentration,
                const std::string& absorbance) {
  std::string line = name;
  // Columns count from 0, so the concentration begins after 12 characters. resize pads a short
  // name but would cut a longer one; "STANDARD 1", with 10 characters, fits.
  line.resize(12, ' ');
  line += concentration;
  // With no absorbance the line ends right after the concentration, without padding. With an empty
  // concentration the blanks run on: row("S1", "", "0.150") is S1, 28 blanks, then 0.150. A
  // concentration of more than 18 characters would be cut by the resize.
  if (!absorbance.empty()) {
    line.resize(30, ' ');
    line += absorbance;
  }
  return line + "\r\n";
}

// The value begins at column 21, counted from 0. As in row, a key longer than that would be cut.
std::string header_line(const std::string& key, const std::string& value) {
  std::string line = key;
  line.resize(21, ' ');
  return line + value + "\r\n";
}

// The last line of the header also begins with SAMPLE, but it heads the calibration table. It does
// not open the sample section: the case "no sample section" below contains this line and expects
// no "samples begin".
const std::string kHeader = header_line("OPERATOR", "SMITH") + header_line("DATE", "12/29/26") +
                            header_line("BATCH", "CU-17") + "SAMPLE ID   CONC (mg/L)       ABS\r\n";
// The absorbances are exactly a tenth of the concentrations, so the expected line can be worked
// out in the head: slope 0.1, intercept 0, r 1, and an absorbance of 0.150 gives 0.150 / 0.1 =
// 1.5.
const std::string kCalibration = row("BLANK", "0.000", "0.000") +
                                 row("STANDARD 1", "1.000", "0.100") +
                                 row("STANDARD 2", "2.000", "0.200") +
                                 row("STANDARD 3", "3.000", "0.300") +
                                 row("STANDARD 4", "4.000", "0.400");
const std::string kSamples = "SAMPLE ID               ABS\r\n---\r\n";

// One small report with the complete list of records it must produce; an extra, missing or
// misplaced record fails the case. `what` appears in the failure message.
struct Case {
  const char* what;
  std::string report;
  bool statistics;
  std::vector<std::string> records;
};

class RecordsTest : public ::testing::TestWithParam<Case> {};

// Runs the analysis with the console and two identical recorders as receivers. The first recorder
// is checked against the table and the second against the first, so a record told to one receiver
// but not to the next, or in another order, is noticed.
TEST_P(RecordsTest, TheAnalysisTellsEachRecordInOrder) {
  const Case& c = GetParam();
  testing::FakeHost host;
  RunSettings settings;
  settings.statistics = c.statistics;
  std::string bytes;
  TextWriter output(std::make_unique<testing::MemoryFile>(bytes));
  AnalysisState state(host, settings, output);
  ConsoleWarnings console(host);
  RecordingReceiver first;
  RecordingReceiver second;
  // The list holds pointers to the receivers, and the state is given a pointer to the list, so
  // these objects must all stay alive until analyse_report has returned.
  const ReceiverList receivers{&console, &first, &second};
  state.receivers = &receivers;
  // The same file under two names: c_path gives its place on the host for writing, while the
  // analysis is given the DOS path, which is also what the "begins" record shows.
  host.write_file(host.c_path("WORK/R.TXT"), c.report);
  state.report_path = "C:\\WORK\\R.TXT";

  analyse_report(state);

  EXPECT_EQ(first.records, c.records) << c.what;
  EXPECT_EQ(second.records, first.records) << c.what;
  // The warnings told are the console's, word for word.
  EXPECT_EQ(first.warning_text, host.err) << c.what;
}

// The records common to the reports built from kHeader and kCalibration, up to the last point. The
// line record is left out because FullRecordingReceiver words it differently.
const std::vector<std::string> kPlainCalibration = {
    "begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
    "point 0 BLANK 0.0000 number 0.0000 number",
    "point 1 STANDARD 1 1.0000 number 0.1000 number",
    "point 2 STANDARD 2 2.0000 number 0.2000 number",
    "point 3 STANDARD 3 3.0000 number 0.3000 number",
    "point 4 STANDARD 4 4.0000 number 0.4000 number",
};

// Takes the first list by value, so appending to it leaves the shared kPlainCalibration as it was
// for the other cases.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, RecordsTest,
    ::testing::Values(
        Case{"plain", kHeader + kCalibration + kSamples + row("S1", "", "0.150"), false,
             joined(kPlainCalibration, {"line 5 slope 0.1000 intercept -0.0000 r 1.0000",
                                        "sample S1 0.1500 number 1.5000", "ends"})},
        Case{"failed fit: every standard at one concentration",
             kHeader + row("BLANK", "1.000", "0.000") + row("STANDARD 1", "1.000", "0.100") +
                 row("STANDARD 2", "1.000", "0.200") + row("STANDARD 3", "1.000", "0.300") +
                 row("STANDARD 4", "1.000", "0.400") + kSamples + row("S1", "", "0.150"),
             true,
             {"begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
              "point 0 BLANK 1.0000 number 0.0000 number",
              "point 1 STANDARD 1 1.0000 number 0.1000 number",
              "point 2 STANDARD 2 1.0000 number 0.2000 number",
              "point 3 STANDARD 3 1.0000 number 0.3000 number",
              "point 4 STANDARD 4 1.0000 number 0.4000 number", "warning no_line",
              "no line: no fit 5 slope 1.0000 intercept 0.0000 r 0.0000 no statistics "
              "acceptance not available (no line)",
              "sample S1 0.1500 number nan NOCAL", "ends"}},
        Case{"unreadable readings: a standard and a sample",
             kHeader + row("BLANK", "0.000", "0.000") + row("STANDARD 1", "1.000", "OVER") +
                 row("STANDARD 2", "2.000", "0.200") + row("STANDARD 3", "3.000", "0.300") +
                 row("STANDARD 4", "4.000", "0.400") + kSamples + row("S1", "", "0,150") +
                 row("S2", "", "0.250"),
             false,
             {"begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
              "point 0 BLANK 0.0000 number 0.0000 number", "warning reading",
              "point 1 STANDARD 1 1.0000 number 0.0000 no_number",
              "point 2 STANDARD 2 2.0000 number 0.2000 number",
              "point 3 STANDARD 3 3.0000 number 0.3000 number",
              "point 4 STANDARD 4 4.0000 number 0.4000 number", "warning no_line",
              "no line: unread point 5 slope 1.0000 intercept 0.0000 r 0.0000", "warning reading",
              "sample S1 0.0000 decimal_comma nan", "sample S2 0.2500 number nan", "ends"}},
        Case{"pasted calibration lines of a second report among the samples",
             kHeader + kCalibration + kSamples + row("S1", "", "0.150") +
                 row("BLANK", "0.000", "0.000") + row("STANDARD 1", "1.000", "0.100"),
             false,
             joined(kPlainCalibration,
                    {"line 5 slope 0.1000 intercept -0.0000 r 1.0000", "sample S1 0.1500 number 1.5000",
                     "sample BLANK 0.0000 number 0.0000", "sample STANDARD 1 0.1000 number 1.0000",
                     "warning calibration_as_samples", "ends"})},
        Case{"statistics: each sample with its interval and flag",
             kHeader + row("BLANK", "0.000", "0.000") + row("STANDARD 1", "1.000", "0.101") +
                 row("STANDARD 2", "2.000", "0.198") + row("STANDARD 3", "3.000", "0.302") +
                 row("STANDARD 4", "4.000", "0.399") + kSamples + row("S1", "", "0.150") +
                 row("S2", "", "0.600") + row("S3", "", "ERR"),
             true,
             {"begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
              "point 0 BLANK 0.0000 number 0.0000 number",
              "point 1 STANDARD 1 1.0000 number 0.1010 number",
              "point 2 STANDARD 2 2.0000 number 0.1980 number",
              "point 3 STANDARD 3 3.0000 number 0.3020 number",
              "point 4 STANDARD 4 4.0000 number 0.3990 number",
              "line 5 slope 0.0999 intercept 0.0002 r 1.0000 x_c=0.0541 acceptance PASS",
              "sample S1 0.1500 number 1.4995 +/-0.0641",
              "sample S2 0.6000 number 6.0040 +/-0.0969 >CAL", "warning reading",
              "sample S3 0.0000 no_number nan NOREAD", "ends"}},
        Case{"statistics: a calibration that fails its acceptance",
             kHeader + row("BLANK", "0.000", "0.000") + row("STANDARD 1", "4.000", "0.399") +
                 row("STANDARD 2", "8.000", "0.796") + row("STANDARD 3", "14.000", "1.377") +
                 row("STANDARD 4", "20.000", "1.654") + kSamples,
             true,
             {"begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
              "point 0 BLANK 0.0000 number 0.0000 number",
              "point 1 STANDARD 1 4.0000 number 0.3990 number",
              "point 2 STANDARD 2 8.0000 number 0.7960 number",
              "point 3 STANDARD 3 14.0000 number 1.3770 number",
              "point 4 STANDARD 4 20.0000 number 1.6540 number",
              "line 5 slope 0.0848 intercept 0.0648 r 0.9908 x_c=3.6615 acceptance FAIL (r = "
              "0.99077; STANDARD 3 off by 10.50 %)",
              "warning no_samples", "ends without samples"}},
        Case{"no samples, and only three standards",
             kHeader + row("BLANK", "0.000", "0.000") + row("STANDARD 1", "1.000", "0.100") +
                 row("STANDARD 2", "2.000", "0.200") + kSamples,
             false,
             {"begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
              "point 0 BLANK 0.0000 number 0.0000 number",
              "point 1 STANDARD 1 1.0000 number 0.1000 number",
              "point 2 STANDARD 2 2.0000 number 0.2000 number", "warning few_standards",
              "line 3 slope 0.1000 intercept 0.0000 r 1.0000", "warning no_samples",
              "ends without samples"}}));

// The records beyond the six every receiver takes: where the sample
// section begins, the calibration points with the line, and a report held
// while its copy is made.
class FullRecordingReceiver : public RecordingReceiver {
 public:
  // The base method must run first: it pushes the line's record, and the suffix is then added to
  // records.back(). Called the other way round, the suffix would land on the record before. For
  // the plain report it reads " top 4.0000 of 5".
  void calibration_line(const LineRecord& r) override {
    RecordingReceiver::calibration_line(r);
    if (r.table)
      records.back() += " top " + number(top_concentration(*r.table)) + " of " +
                        std::to_string(r.table->point_count);
  }
  void samples_begin(const SamplesBegin&) override { records.push_back("samples begin"); }
  void report_not_read(const ReportNotRead& r) override {
    records.push_back("not read " + std::string(r.report_path));
  }
  // The three states of a held report go into the same list as its other records, so a test can
  // check where they fall among them as well as how often they come.
  void report_provisional() override { records.push_back("provisional"); }
  void report_confirmed() override { records.push_back("confirmed"); }
  void report_taken_back() override { records.push_back("taken back"); }
};

struct FullCase {
  const char* what;
  std::string report;
  std::vector<std::string> records;
};

class FullRecordsTest : public ::testing::TestWithParam<FullCase> {};

// The recorder is the sole receiver here and no layout is attached, so results found in `bytes`
// could only have been written by the analysis itself.
TEST_P(FullRecordsTest, TheSampleSectionAndTheLinesPointsAreTold) {
  const FullCase& c = GetParam();
  testing::FakeHost host;
  RunSettings settings;
  std::string bytes;
  TextWriter output(std::make_unique<testing::MemoryFile>(bytes));
  AnalysisState state(host, settings, output);
  FullRecordingReceiver receiver;
  const ReceiverList receivers{&receiver};
  state.receivers = &receivers;
  host.write_file(host.c_path("WORK/R.TXT"), c.report);
  state.report_path = "C:\\WORK\\R.TXT";

  analyse_report(state);

  EXPECT_EQ(receiver.records, c.records) << c.what;
  EXPECT_EQ(bytes, "") << "the analysis itself writes no results";
}

// "samples begin" follows from the section's heading, not from a sample: the heading alone
// produces it and still ends without samples. In the failed fit both points lie at concentration
// 1, so no slope exists, yet the record carries its points: "top 1.0000 of 2". The warnings about
// the standards and the fit come before the line record.
INSTANTIATE_TEST_SUITE_P(
    Reports, FullRecordsTest,
    ::testing::Values(
        FullCase{"plain", kHeader + kCalibration + kSamples + row("S1", "", "0.150"),
                 joined(kPlainCalibration,
                        {"line 5 slope 0.1000 intercept -0.0000 r 1.0000 top 4.0000 of 5",
                         "samples begin", "sample S1 0.1500 number 1.5000", "ends"})},
        FullCase{"the sample section's heading alone", kHeader + kCalibration + kSamples,
                 joined(kPlainCalibration,
                        {"line 5 slope 0.1000 intercept -0.0000 r 1.0000 top 4.0000 of 5",
                         "samples begin", "warning no_samples", "ends without samples"})},
        FullCase{"no sample section", kHeader + kCalibration,
                 joined(kPlainCalibration,
                        {"line 5 slope 0.1000 intercept -0.0000 r 1.0000 top 4.0000 of 5",
                         "warning no_samples", "ends without samples"})},
        FullCase{"a failed fit: the points all the same",
                 kHeader + row("BLANK", "1.000", "0.000") + row("STANDARD 1", "1.000", "0.100") +
                     kSamples,
                 {"begins C:\\WORK\\R.TXT SMITH 12/29/26 CU-17",
                  "point 0 BLANK 1.0000 number 0.0000 number",
                  "point 1 STANDARD 1 1.0000 number 0.1000 number", "warning few_standards",
                  "warning no_line",
                  "no line: no fit 2 slope 1.0000 intercept 0.0000 r 0.0000 top 1.0000 of 2",
                  "samples begin", "warning no_samples", "ends without samples"}}));

// A receiver that takes no samples is told every other record, in the
// same order; the one beside it still gets each sample.
class NoSamplesReceiver : public FullRecordingReceiver {
 public:
  bool takes_samples() const override { return false; }
  // Must not be called, since takes_samples says no. If it is, the odd text lands among the
  // records and breaks the comparison with the other receiver's list.
  void sample(const SampleRecord&) override { records.push_back("a sample after all"); }
};

// Runs both kinds of receiver over one report, then removes the samples from the full list; what
// is left must equal the other list. S2 has an unreadable absorbance, so a reading warning falls
// among the samples, and the receiver without samples must still get it in its place.
TEST(RecordsOfSamples, GoOnlyToTheReceiversThatTakeThem) {
  testing::FakeHost host;
  RunSettings settings;
  settings.statistics = 1;
  std::string bytes;
  TextWriter output(std::make_unique<testing::MemoryFile>(bytes));
  AnalysisState state(host, settings, output);
  NoSamplesReceiver without;
  FullRecordingReceiver with;
  const ReceiverList receivers{&without, &with};
  state.receivers = &receivers;
  host.write_file(host.c_path("WORK/R.TXT"),
                  kHeader + kCalibration + kSamples + row("S1", "", "0.150") +
                      row("S2", "", "x") + row("S3", "", "0.150"));
  state.report_path = "C:\\WORK\\R.TXT";

  analyse_report(state);

  std::vector<std::string> others;
  int samples = 0;
  for (const std::string& record : with.records) {
    // Matches at position 0 only. The blank after "sample" matters: without it "samples begin"
    // would be counted as a sample and be missing from the others.
    if (record.rfind("sample ", 0) == 0)
      ++samples;
    else
      others.push_back(record);
  }
  // Counts S2 too, as an unreadable sample is still told. Without this check, an analysis that
  // told nobody of the samples would pass the comparison below.
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(without.records, others);
}

// A long report whose copy a thread makes while it is read is provisional
// before anything else is told of it, and confirmed once, with nothing
// taken back; the console's warnings wait until then.
TEST(RecordsOfALongReport, AreProvisionalUntilItsCopyIsConfirmed) {
  testing::FakeHost host;
  std::string report = kHeader + kCalibration + kSamples;
  // Each row takes 37 bytes (30 columns, 5 digits and point, CR LF), so the report comes to about
  // 3.7 million bytes, long enough for its copy to be made by a thread during the reading.
  for (int i = 0; i < 100000; ++i) report += row("S1", "", "0.150");
  // The unreadable reading stands in the very last row, so its warning shows that the analysis got
  // to the end of the report.
  report += row("S2", "", "OVER");
  host.write_file(host.c_path("WORK/LONG.TXT"), report);
  RunSettings settings;
  TextWriter output(host.create("C:\\WORK\\OUT.REP"));
  AnalysisState state(host, settings, output);
  WorkingCopy copy(host);
  // Unlike the tests above, this one hands the analysis a working copy to fill, which must outlive
  // the call because the state keeps only its address.
  state.working_copy = &copy;
  ConsoleWarnings console(host);
  FullRecordingReceiver receiver;
  const ReceiverList receivers{&console, &receiver};
  state.receivers = &receivers;
  state.report_path = "C:\\WORK\\LONG.TXT";

  EXPECT_EQ(analyse_report(state), 1);

  const std::vector<std::string>& records = receiver.records;
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), "provisional");
  EXPECT_EQ(std::count(records.begin(), records.end(), "confirmed"), 1);
  EXPECT_EQ(std::count(records.begin(), records.end(), "taken back"), 0);
  // Confirmation may come before or after the report's end, so both orders are accepted: if
  // "confirmed" is last, "ends" must stand just before it, otherwise "ends" itself is last.
  EXPECT_EQ(records.back() == "confirmed" ? records[records.size() - 2] : records.back(), "ends");
  // The recorder gets each warning at once while the console holds its lines back. Equal texts
  // afterwards show that the held lines were released complete, in order and without repeats.
  EXPECT_EQ(host.err, receiver.warning_text);
  // Guards the comparison above, which two empty texts would also satisfy.
  EXPECT_NE(host.err.find("No absorbance for S2!"), std::string::npos);
  copy.remove();
  EXPECT_TRUE(output.close());
}

}  // namespace
}  // namespace calreg
