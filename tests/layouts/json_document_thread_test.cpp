// The JSON document told through its thread gives the same bytes as the
// document told each record as it comes: long reports whose samples go
// beside, in batches, with warnings between them, short reports told here,
// a report that the run's end cuts off, and a file without a writer thread.
#include "layouts/json_document_thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/memory_file.h"

namespace calreg {
namespace {

// A memory file that can be cut back and written by a writer thread, as a
// regular file can.
class DetachedMemoryFile : public testing::MemoryFile {
 public:
  DetachedMemoryFile(std::string& bytes, bool detached) : MemoryFile(bytes), detached_(detached) {}
  bool regular() const override { return true; }
  bool writes_detached() const override { return detached_; }
  int write_detached(const void* data, std::size_t size) override {
    return write(data, size) ? 0 : 5;
  }

 private:
  bool detached_;
};

// The records of a run, told to any receiver.
using Script = std::function<void(RunReceiver&)>;

std::string document_bytes(const Script& script, bool through_thread, bool detached) {
  std::string bytes;
  {
    TextWriter text(std::make_unique<DetachedMemoryFile>(bytes, detached), 2);
    JsonDocument document(text);
    if (through_thread) {
      JsonDocumentThread thread(document);
      EXPECT_EQ(document.writes_beside(), detached);
      script(thread);
    } else {
      script(document);
    }
    EXPECT_TRUE(text.close());
  }
  return bytes;
}

struct RunRecords {
  std::vector<std::string> arguments{"calreg", "*.TXT", "--json"};
  RunSettings settings;
  ReportHeader header{"Ann", "09/24/97", "B7"};

  void begin(RunReceiver& receiver) {
    receiver.run_begins(RunBegins{arguments, settings, "1997-09-24T22:30:15+02:00", "ann", "lab7",
                                  "C:\\WORK", "/home/ann/work", "C:\\WORK\\ALL.REP", false,
                                  "1.00"});
  }
  // A report of `samples` samples, names and values varied, a warning
  // after every `warn_every` of them (none for 0); cut off after `cut`
  // samples when that is fewer.
  void report(RunReceiver& receiver, int samples, int warn_every, int cut = -1) {
    receiver.report_begins(ReportBegins{"C:\\WORK\\R.TXT", header});
    receiver.calibration_point({0, "BLANK", {0, ReadingKind::number}, {0, ReadingKind::number}});
    LineRecord line;
    line.fit = {0.048871167f, 0.00226f, 0.9999688f};
    line.point_count = 2;
    receiver.calibration_line(line);
    receiver.samples_begin(SamplesBegin{});
    for (int i = 0; i < samples; ++i) {
      if (i == cut) return;
      const std::string name = (i % 7 == 0 ? "Q\"" : "S") + std::to_string(i) + "   ";
      const float absorbance = static_cast<float>(i % 613) / 1000;
      const bool read = i % 101 != 0;
      receiver.sample({name,
                       {absorbance, read ? ReadingKind::number : ReadingKind::no_number},
                       read ? absorbance * 20 : std::nanf(""),
                       i % 3 == 0 ? std::optional<double>(absorbance / 7.0) : std::nullopt,
                       read ? SampleFlag::none : SampleFlag::no_reading});
      if (warn_every > 0 && i % warn_every == warn_every - 1)
        receiver.warning(WarningRecord{WarningKind::reading, "\a\t   >>> WARNING: odd field\n"});
    }
    receiver.report_ends(ReportEnds{true});
    receiver.report_source(ReportSource{"C:\\WORK\\R.TXT", "/home/ann/work/R.TXT", 881,
                                        "1997-09-24T10:00:00+02:00", std::string(64, 'a')});
  }
  void end(RunReceiver& receiver, int status) {
    RunEnds ends;
    ends.finished = "1997-09-24T22:30:16+02:00";
    ends.results_name = "C:\\WORK\\ALL.REP";
    ends.status = status;
    receiver.run_ends(ends);
  }
};

TEST(JsonDocumentThreadTest, GivesTheBytesOfTheDocumentToldDirectly) {
  constexpr int kLong = static_cast<int>(JsonDocumentThread::kToldHere +
                                         JsonDocumentThread::kBatchSamples * 7 / 2);
  struct Case {
    const char* what;
    Script script;
  } cases[] = {
      {"short reports",
       [](RunReceiver& r) {
         RunRecords run;
         run.begin(r);
         for (int i = 0; i < 3; ++i) run.report(r, 60, 0);
         run.end(r, 0);
       }},
      {"long reports between short ones",
       [](RunReceiver& r) {
         RunRecords run;
         run.begin(r);
         run.report(r, kLong, 0);
         run.report(r, 60, 0);
         run.report(r, kLong * 2, 0);
         run.end(r, 0);
       }},
      {"warnings among a long report's samples",
       [](RunReceiver& r) {
         RunRecords run;
         run.begin(r);
         run.report(r, kLong, 1500);
         run.end(r, 0);
       }},
      {"a long report cut off by the run's end",
       [](RunReceiver& r) {
         RunRecords run;
         run.begin(r);
         run.report(r, 60, 0);
         run.report(r, kLong, 0, kLong - 100);
         run.end(r, 1);
       }},
      {"exactly a batch beyond the first samples",
       [](RunReceiver& r) {
         RunRecords run;
         run.begin(r);
         run.report(r, static_cast<int>(JsonDocumentThread::kToldHere +
                                        JsonDocumentThread::kBatchSamples),
                    0);
         run.end(r, 0);
       }},
  };
  for (const Case& c : cases) {
    for (bool detached : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (detached ? ", written by a thread" : ", written here"));
      const std::string direct = document_bytes(c.script, false, detached);
      const std::string threaded = document_bytes(c.script, true, detached);
      EXPECT_TRUE(direct == threaded) << direct.size() << " against " << threaded.size();
      EXPECT_NO_THROW(nlohmann::json::parse(threaded));
    }
  }
}

// The document's end is told whatever the thread still holds, and a
// receiver dropped mid-report (a run that ends without its end told) waits
// for nothing.
TEST(JsonDocumentThreadTest, EndsWhateverTheThreadHolds) {
  std::string bytes;
  TextWriter text(std::make_unique<DetachedMemoryFile>(bytes, true), 2);
  JsonDocument document(text);
  {
    JsonDocumentThread thread(document);
    RunRecords run;
    run.begin(thread);
    run.report(thread, 20000, 0, 19000);
  }
  text.close();
  EXPECT_GT(bytes.size(), 0u);
}

}  // namespace
}  // namespace calreg
