// The whole run as one JSON document (RFC 8259, UTF-8): the program, its
// arguments and settings, who ran it where and when, each report (its
// file and SHA-256, header, calibration points, line, statistics,
// acceptance, samples and warnings), the results file as written and how
// the run ended. Written as the records come, never held whole: its memory
// does not grow with a report's size or the number of reports. Every text
// and number is put out by nlohmann-json.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/text_streams.h"
#include "layouts/json_values.h"
#include "reading/run_records.h"

namespace calreg {

// What every document of CALREG begins with: an earlier one is known by it.
inline constexpr std::string_view kDocumentOpening = "{\"program\":\"CALREG\"";

class JsonDocument final : public RunReceiver {
 public:
  // Written into `text` in whole blocks, through its hot path (no line
  // end is translated). A report that the run's end cuts off is taken
  // back where the file can be cut; elsewhere (a pipe) it is closed with
  // what it holds, its file's facts null.
  explicit JsonDocument(TextWriter& text);
  ~JsonDocument() override;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  void run_begins(const RunBegins& record) override;
  void report_begins(const ReportBegins& record) override;
  void calibration_point(const CalibrationPointRecord& record) override;
  void calibration_line(const LineRecord& record) override;
  void sample(const SampleRecord& record) override;
  void warning(const WarningRecord& record) override;
  void report_ends(const ReportEnds& record) override;
  void report_source(const ReportSource& record) override;
  void run_ends(const RunEnds& record) override;

  // Whether every byte so far reached the writer, and it has failed none
  // (after the end, once it is closed); the host's error number tells why
  // not.
  bool written() { return !text_.failed(); }
  // Whether its text goes to a writer thread: it then touches neither the
  // host nor the console, and may be told its samples on another thread.
  bool writes_beside() const { return text_.can_roll_back(); }

 private:
  // Where the report in progress stands.
  enum class Stage { none, begun, samples, ended };

  void put(std::string_view text);
  // A value put out by nlohmann-json, at the scratch text's end.
  void put_string(std::string_view text);
  void put_shown_string(std::string_view text);  // placeholders as "?"
  void put_float(float value);
  void put_double(double value);
  std::uint64_t mark() const;  // where the document stands
  bool take_back_to(std::uint64_t mark);
  void close_cut_off_report();
  void put_calibration(std::string_view unit, std::string_view line_text);
  void put_warnings();

  // nlohmann-json's serializers, made once for the whole document.
  struct Serializers;
  // The text of a sample after its name, kept for the values it stands
  // for: a long report repeats few distinct readings.
  struct SampleText {
    std::uint64_t uncertainty = 0;  // the bits of the double and the floats
    std::uint32_t absorbance = 0;
    std::uint32_t concentration = 0;
    bool used = false;
    bool has_uncertainty = false;
    ReadingKind kind = ReadingKind::number;
    SampleFlag flag = SampleFlag::none;
    // The text in storage of its own, which a new text of no greater size
    // reuses: 40 bytes a slot, where a std::string made it 56.
    std::uint16_t size = 0;
    std::uint16_t room = 0;
    std::unique_ptr<char[]> storage;
    std::string_view text() const { return {storage.get(), size}; }
    bool same_values(const SampleText& other) const {
      return used && other.used && uncertainty == other.uncertainty &&
             absorbance == other.absorbance && concentration == other.concentration &&
             has_uncertainty == other.has_uncertainty && kind == other.kind &&
             flag == other.flag;
    }
  };
  // Sets of two, the one used last first.
  static constexpr std::size_t kSampleTextSets = 4096;
  std::string_view sample_text(const SampleRecord& record);

  TextWriter& text_;
  std::string scratch_;  // where nlohmann-json puts a value
  std::unique_ptr<Serializers> serializers_;
  std::vector<SampleText> sample_texts_;
  bool began_ = false;
  bool statistics_asked_ = false;
  bool ended_ = false;
  int report_count_ = 0;
  Stage stage_ = Stage::none;
  std::uint64_t report_mark_ = 0;  // where the report in progress begins
  std::string points_;             // the report's calibration points so far
  bool first_sample_ = true;
  std::vector<std::string> warnings_;  // the report's warnings so far
};

}  // namespace calreg
