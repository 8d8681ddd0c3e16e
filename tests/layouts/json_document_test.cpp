// The JSON document told record by record: what nlohmann-json reads back,
// numbers in their shortest text (floats as floats), n/a as null, and a
// report that the run's end cuts off taken back where the file can be cut
// and closed where it cannot.
#include "layouts/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reading/analysis_state.h"
#include "support/memory_file.h"

namespace calreg {
namespace {

using Json = nlohmann::json;

// A memory file that can be cut back, as a regular file can.
class CuttableFile : public testing::MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  bool regular() const override { return true; }
};

std::unique_ptr<testing::MemoryFile> memory_file(std::string& bytes, bool cuttable) {
  if (cuttable) return std::make_unique<CuttableFile>(bytes);
  return std::make_unique<testing::MemoryFile>(bytes);
}

// A document over a text writer over memory.
struct Written {
  explicit Written(bool cuttable = true)
      : file(memory_file(bytes, cuttable).release()),
        text(std::unique_ptr<File>(file)),
        document(text) {}
  const std::string& closed() {
    text.close();
    return bytes;
  }
  std::string bytes;
  testing::MemoryFile* file;  // owned by the writer
  TextWriter text;
  JsonDocument document;
};

struct RecordedRun {
  std::vector<std::string> arguments{"calreg", "*.TXT", "--json", "caf\xE9"};
  RunSettings settings;
  ReportHeader header{"Ann   ", "09/24/97", "B\x7f" "7     "};
  CalibrationStatistics statistics;
  CalibrationAcceptance acceptance;

  void begin(JsonDocument& document) {
    settings.statistics = 1;
    document.run_begins(RunBegins{arguments, settings, "1997-09-24T22:30:15+02:00", "ann",
                                  "lab7", "C:\\WORK", "/home/ann/work", "C:\\WORK\\ALL.REP",
                                  false, "1.00"});
  }
  void report_until(JsonDocument& document, int stage, int more_samples = 0) {
    document.report_begins(ReportBegins{"C:\\WORK\\R.TXT", header});
    document.warning(WarningRecord{WarningKind::few_standards,
                                   "\a\t   >>> WARNING: Less than 5 standards!\n"});
    document.calibration_point({0, "BLANK     ", {0, ReadingKind::number}, {0, ReadingKind::number}});
    document.calibration_point(
        {1, "STANDARD 1", {1, ReadingKind::number}, {0.1f, ReadingKind::decimal_comma}});
    if (stage < 1) return;
    LineRecord line;
    line.fit = {0.00226f, 0.048871167f, 0.9999688f};
    line.point_count = 2;
    line.statistics = &statistics;
    line.acceptance = &acceptance;
    line.unit = "\xB5g/L";
    document.calibration_line(line);
    if (stage < 2) return;
    document.sample({"W-0924-01   ", {0.15f, ReadingKind::number}, 3.02297f, 0.12866, SampleFlag::none});
    document.sample({"  X", {0, ReadingKind::no_number}, std::numeric_limits<float>::quiet_NaN(),
                     std::nullopt, SampleFlag::no_reading});
    for (int i = 0; i < more_samples; ++i)
      document.sample({"S", {0.15f, ReadingKind::number}, 3.0f, std::nullopt, SampleFlag::none});
    if (stage < 3) return;
    document.report_ends(ReportEnds{true});
    if (stage < 4) return;
    document.report_source(ReportSource{"C:\\WORK\\R.TXT", "/home/ann/work/R.TXT", 881,
                                        "1997-09-24T10:00:00+02:00", std::string(64, 'a')});
  }
  const std::string results_sha256 = std::string(64, 'b');
  void end(JsonDocument& document, int status, std::string_view error) {
    RunEnds ends;
    ends.finished = "1997-09-24T22:30:16+02:00";
    ends.results_name = "C:\\WORK\\ALL.REP";
    ends.results_path = "/home/ann/work/ALL.REP";
    ends.results_size = 3572;
    ends.results_sha256 = results_sha256;
    ends.status = status;
    ends.error = error;
    document.run_ends(ends);
  }
};

TEST(JsonDocumentTest, AWholeRunReadsBackWithTheProgramsValues) {
  Written written;
  JsonDocument& document = written.document;
  RecordedRun run;
  run.statistics.gap = StatisticsGap::two_points;
  run.begin(document);
  run.report_until(document, 4);
  run.end(document, 0, {});
  const std::string& bytes = written.closed();
  ASSERT_TRUE(document.written());
  ASSERT_EQ(bytes.rfind(kDocumentOpening, 0), 0u);
  ASSERT_EQ(bytes.back(), '\n');
  Json d = Json::parse(bytes);
  EXPECT_EQ(d["arguments"][3], "caf\xEF\xBF\xBD");  // no UTF-8: U+FFFD
  EXPECT_EQ(d["user"], "ann");
  EXPECT_EQ(d["working_directory"]["dos"], "C:\\WORK");
  const Json& r = d["reports"][0];
  EXPECT_EQ(r["name"], "C:\\WORK\\R.TXT");
  EXPECT_EQ(r["header"], Json::parse(R"({"operator":"Ann","batch_date":"09/24/97","batch":"B?7"})"));
  EXPECT_EQ(r["unit"], "\xEF\xBF\xBDg/L");
  EXPECT_EQ(r["points"][1]["absorbance"], nullptr);  // a decimal comma shows n/a
  EXPECT_EQ(r["points"][1]["reading"], "decimal comma");
  EXPECT_EQ(r["points"][0]["name"], "BLANK");
  EXPECT_EQ(r["samples"][0]["name"], "W-0924-01");
  EXPECT_EQ(r["samples"][1]["name"], "X");
  EXPECT_EQ(r["samples"][1]["concentration"], nullptr);
  EXPECT_EQ(r["samples"][1]["flag"], "NOREAD");
  EXPECT_EQ(r["samples"][1]["reading"], "no number");
  EXPECT_EQ(r["samples"][0]["flag"], nullptr);
  EXPECT_EQ(r["warnings"], Json::parse(R"(["Less than 5 standards!"])"));
  EXPECT_FALSE(r["statistics"]["available"]);
  EXPECT_EQ(r["statistics"]["gap"], "a 2-point curve");
  EXPECT_EQ(r["statistics"]["x_c"], nullptr);
  EXPECT_EQ(r["acceptance"]["verdict"], "not available");
  EXPECT_EQ(r["sha256"], std::string(64, 'a'));
  EXPECT_EQ(d["results_file"]["size"], 3572);
  EXPECT_EQ(d["error"], nullptr);
  // Floats in a float's shortest text, not a double's.
  for (const char* text : {"\"slope\":0.048871167,", "\"intercept\":0.00226,", "\"r\":0.9999688,",
                           "\"absorbance\":0.15,", "\"concentration\":3.02297,", "\"u\":0.12866,"})
    EXPECT_NE(bytes.find(text), std::string::npos) << text;
}

// Floats and doubles read back to the very value the program holds.
TEST(JsonDocumentTest, NumbersReadBackToTheSameValue) {
  const float floats[] = {0.1f, 1e-7f, 3.4028235e38f, -0.031746194f, 1.17549435e-38f, 2.0f};
  for (float value : floats) {
    Written written;
    JsonDocument& document = written.document;
    RecordedRun run;
    run.begin(document);
    run.report_until(document, 1);
    document.sample({"S", {value, ReadingKind::number}, value, double(value) / 3, SampleFlag::none});
    document.report_ends(ReportEnds{true});
    document.report_source(ReportSource{});
    run.end(document, 0, {});
    const Json d = Json::parse(written.closed());
    const Json& sample = d["reports"][0]["samples"][0];
    EXPECT_EQ(sample["absorbance"].get<float>(), value);
    EXPECT_EQ(sample["concentration"].get<float>(), value);
    EXPECT_EQ(sample["u"].get<double>(), double(value) / 3);
  }
}

// The run ends at every stage of a report: where the file can be cut, or
// the report is not yet out of the buffer, it goes; a long one already on
// a pipe is closed with what it holds. Either way the document is whole,
// with the status and the message.
TEST(JsonDocumentTest, AReportCutOffByTheRunsEndIsTakenBackOrClosed) {
  for (bool cuttable : {true, false}) {
    for (int stage = 0; stage < 4; ++stage) {
      SCOPED_TRACE(std::to_string(cuttable) + " stage " + std::to_string(stage));
      Written written(cuttable);
      JsonDocument& document = written.document;
      RecordedRun run;
      run.begin(document);
      run.report_until(document, 4);
      run.report_until(document, stage, 10000);
      run.end(document, 1, "User-requested abort.");
      Json d = Json::parse(written.closed());
      EXPECT_EQ(d["status"], 1);
      EXPECT_EQ(d["error"], "User-requested abort.");
      const bool closed = !cuttable && stage >= 2;
      ASSERT_EQ(d["reports"].size(), closed ? 2u : 1u);
      EXPECT_EQ(d["reports"][0]["sha256"], std::string(64, 'a'));
      if (closed) {
        EXPECT_EQ(d["reports"][1]["sha256"], nullptr);
        EXPECT_EQ(d["reports"][1]["samples"].size(), 10002u);
        EXPECT_EQ(d["reports"][1]["warnings"].size(), 1u);
      }
    }
  }
}

// A sample's name is the text nlohmann-json gives it, whether it goes
// between quotes as it stands or through the library: its padding gone,
// a placeholder shown as "?", quotes, backslashes and control bytes
// escaped, bytes that are no UTF-8 replaced.
TEST(JsonDocumentTest, SampleNamesAreTheLibrarysText) {
  const char* names[] = {"W-0924-01   ", "A B/C~D", "", "      ", " !#$%&'()*+,-./09:;<=>?@Z[]^_`az{|}~",
                         "Q\"UOTE", "BACK\\SLASH", "TAB\tX", "\x01\x1f", "DEL\x7fX", "caf\xC3\xA9",
                         "bad\xff\x80", "  LEAD"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Written written;
    JsonDocument& document = written.document;
    RecordedRun run;
    run.begin(document);
    run.report_until(document, 1);
    document.sample({name, {0.15f, ReadingKind::number}, 3.0f, std::nullopt, SampleFlag::none});
    document.report_ends(ReportEnds{true});
    document.report_source(ReportSource{});
    run.end(document, 0, {});
    const std::string& bytes = written.closed();
    std::string shown(without_padding(name));
    for (char& c : shown)
      if (c == '\x7f') c = '?';
    const std::string expected =
        "\n{\"name\":" + Json(shown).dump(-1, ' ', false, Json::error_handler_t::replace) +
        ",\"absorbance\":";
    EXPECT_NE(bytes.find(expected), std::string::npos) << bytes;
    EXPECT_NO_THROW(Json::parse(bytes));
  }
}

// A long report's samples go to the file as they come; a failed write is
// told, and nothing is written after it.
TEST(JsonDocumentTest, WrittenAsTheRunGoesAndAFailedWriteIsTold) {
  Written written;
  JsonDocument& document = written.document;
  RecordedRun run;
  run.begin(document);
  run.report_until(document, 2);
  for (int i = 0; i < 20000; ++i)
    document.sample({"S", {0.15f, ReadingKind::number}, 3.0f, std::nullopt, SampleFlag::none});
  EXPECT_GT(written.bytes.size(), 500000u);
  written.file->fail_writes = true;
  for (int i = 0; i < 2000; ++i)
    document.sample({"S", {0.15f, ReadingKind::number}, 3.0f, std::nullopt, SampleFlag::none});
  run.end(document, 0, {});
  written.closed();
  EXPECT_FALSE(document.written());
}

TEST(JsonDocumentTest, IsoTimesCarryTheirOffset) {
  struct Case {
    int offset;
    const char* text;
  } cases[] = {{0, "1997-09-24T22:30:15+00:00"},
               {7200, "1997-09-24T22:30:15+02:00"},
               {-19800, "1997-09-24T22:30:15-05:30"},
               {20700, "1997-09-24T22:30:15+05:45"}};
  for (const Case& c : cases) {
    LocalTime time{1997, 9, 24, 3, 22, 30, 15, c.offset};
    EXPECT_EQ(iso_time(time), c.text);
  }
}

TEST(JsonDocumentTest, ReadingTexts) {
  EXPECT_EQ(reading_text(ReadingKind::number), "number");
  EXPECT_EQ(reading_text(ReadingKind::no_number), "no number");
  EXPECT_EQ(reading_text(ReadingKind::out_of_range), "out of range");
  EXPECT_EQ(reading_text(ReadingKind::decimal_comma), "decimal comma");
  EXPECT_EQ(reading_text(ReadingKind::begun_left), "before its column");
}

}  // namespace
}  // namespace calreg
