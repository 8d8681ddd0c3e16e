// Any bytes as one report, through the whole analysis into its results
// block, on the test host. The first four bytes choose the settings (and
// may put 64 KiB of filler in front); the rest is the report. Checked for
// every input:
// - the cleaned copy is exactly what the cleaning rules make of the report
//   (only TAB to CR, printable ASCII and the placeholder, one for each
//   character outside ASCII; every LF but a leading one after a CR);
// - every LF in the results file follows a CR;
// - every sample line the reader must accept (placeholders looked
//   through) gives its row, its name's placeholders shown as "?" and a
//   name-only line's name padded, in order, its values numbers or "n/a",
//   and no other row appears;
// - no temporary copy is left behind;
// - the JSON document the run also writes reads back with nlohmann-json,
//   valid UTF-8, one sample for each row, each name unpadded, and every
//   number finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/receivers.h"
#include "console/country.h"
#include "layouts/json_document.h"
#include "platform/process_exit.h"
#include "platform/text_streams.h"
#include "reading/analysis_state.h"
#include "reading/normaliser.h"
#include "reading/reader.h"
#include "support/fake_host.h"
#include "support/memory_file.h"
#include "support/utf8_model.h"

namespace {

using calreg::testing::FakeHost;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

constexpr char kPlaceholder = '\x7f';

using calreg::testing::utf8_length;

// The cleaning rules, written out independently of the normaliser.
std::string expected_copy(std::string_view report) {
  std::string copy;
  for (std::size_t i = 0; i < report.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(report[i]);
    if (b == '\n' && i > 0 && report[i - 1] != '\r') copy += '\r';
    if ((b >= 0x20 && b <= 0x7E) || (b >= 0x09 && b <= 0x0D)) {
      copy += static_cast<char>(b);
    } else if (i == 0 && report.substr(0, 3) == "\xEF\xBB\xBF") {
      i += 2;  // a byte-order mark that begins the file is no character
    } else if (b >= 0x80) {
      copy += kPlaceholder;
      if (std::size_t length = utf8_length(report, i)) i += length - 1;
    }
  }
  return copy;
}

std::string without_placeholders(std::string_view line) {
  std::string out;
  for (char c : line)
    if (c != kPlaceholder) out += c;
  return out;
}

std::string shown(std::string text) {
  for (char& c : text)
    if (c == kPlaceholder) c = '?';
  return text;
}

// The copy as text mode reads it (CRs gone), cut into the reader's lines.
class Lines {
 public:
  explicit Lines(std::string_view copy) {
    for (char c : copy)
      if (c != '\r') text_ += c;
  }
  bool next(std::string& line, std::size_t max_chars) {
    if (at_ >= text_.size()) return false;
    std::size_t end = at_;
    while (end < text_.size() && end - at_ < max_chars) {
      if (text_[end++] == '\n') break;
    }
    line = text_.substr(at_, end - at_);
    at_ = end;
    return true;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

bool begins_with(std::string_view raw, std::string_view key) {
  std::string line = without_placeholders(raw);
  return line.substr(0, key.size()) == key;
}

bool accepted_sample(std::string_view raw) {
  std::string line = without_placeholders(raw);
  if (line.empty()) return false;
  char c = line[0];
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return alnum && !begins_with(line, "QC  ") && !begins_with(line, "SAMPLE");
}

struct ExpectedSamples {
  bool section = false;
  std::vector<std::string> names;  // the first 12 characters of each
};

ExpectedSamples expected_samples(std::string_view copy) {
  ExpectedSamples expected;
  Lines lines(copy);
  std::string line;
  int section_lines = 0;
  while (section_lines < 2 && lines.next(line, 255))
    if (begins_with(line, "SAMPLE")) ++section_lines;
  if (section_lines < 2) return expected;
  expected.section = true;
  if (!lines.next(line, 255)) return expected;
  while (lines.next(line, 254)) {
    if (!accepted_sample(line)) continue;
    // A name ends at its line's end, padded with blanks to its width.
    std::string name = line.substr(0, 12);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    name.resize(12, ' ');
    expected.names.push_back(shown(name));
  }
  return expected;
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A number as "%*.*f" writes it, or the text of a value the row does not
// have: "n/a" in its field (tabular), nothing (comma-separated).
bool is_fixed_number(std::string_view text, bool csv) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (csv ? text.empty() : text.substr(i) == "n/a") return true;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
    ++i;
    ++digits;
  }
  if (digits == 0) {  // inf or nan as printf writes them
    std::string_view rest = text.substr(i);
    return rest == "inf" || rest == "nan" || rest == "-nan";
  }
  return i == text.size();
}

// Whether two numbers and the line end follow `from`; sets `end` after them.
bool row_numbers_end(const std::string& results, std::size_t from, bool csv,
                     std::size_t& end) {
  std::size_t line_end = results.find("\r\n", from);
  if (line_end == std::string::npos) return false;
  std::string_view tail(results.data() + from, line_end - from);
  std::size_t split = tail.find(csv ? ',' : '\t');
  if (split == std::string_view::npos) return false;
  if (!is_fixed_number(tail.substr(0, split), csv) ||
      !is_fixed_number(tail.substr(split + 1), csv))
    return false;
  end = line_end + 2;
  return true;
}

// Finds each expected row in order after the sample heading; checks that
// what follows a row's name is its two numbers and the line end.
void check_rows(const std::string& results, const ExpectedSamples& expected, bool csv) {
  const std::string heading = csv ? "\r\n\"Sample\",\"Abs\",\"Calc Conc.\"\r\n"
                                  : "\r\nSample\t\t\tAbsorbance\tCalc. Conc (mg/L)";
  std::size_t at = results.find(heading);
  check((at != std::string::npos) == expected.section, "sample heading iff a section");
  if (!expected.section) return;
  at += heading.size();
  if (!csv) at = results.find("=================\r\n", at) + 19;
  for (const std::string& raw : expected.names) {
    std::string name = with_crlf(raw);
    std::string prefix;
    if (csv) {
      prefix = "\"";
      for (char c : name) {
        if (c == '"') prefix += '"';
        prefix += c;
      }
      prefix += "\",";
    } else {
      prefix = name + "\t\t";
    }
    // A page heading may hold the same text as a short name: the row is
    // the first match followed by its two numbers.
    std::size_t row = results.find(prefix, at);
    for (;; row = results.find(prefix, row + 1)) {
      check(row != std::string::npos, "an accepted sample line gives a row");
      if (csv) check(row == at, "csv rows follow one another");
      if (row_numbers_end(results, row + prefix.size(), csv, at)) break;
      check(!csv, "csv row holds two numbers");
    }
  }
  std::string_view rest(results.data() + at, results.size() - at);
  if (csv) {
    check(rest.empty(), "no row beyond the accepted lines (csv)");
  } else {
    // Only page headings may stand between the last row and the end line.
    static const std::regex tail(
        "(\fFILE: [^\r]*\r\n\r\nSample\t\t\tAbsorbance\tCalc\\. Conc \\(mg/L\\)"
        "\t\tPage [0-9]+\r\n======\t\t\t==========\t=================\r\n)*"
        "\r\nEnd of report\\.\r\n");
    check(std::regex_match(rest.begin(), rest.end(), tail),
          "no row beyond the accepted lines");
  }
}

std::string unpadded(const std::string& name) {
  std::size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return name.substr(begin, name.find_last_not_of(' ') - begin + 1);
}

bool finite_numbers(const nlohmann::json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured())
    for (const auto& item : value)
      if (!finite_numbers(item)) return false;
  return true;
}

// The document of the run, read back as a script would.
void check_document(const std::string& text, const ExpectedSamples& expected) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    fail("the JSON document reads back");
  }
  check(document["status"] == 0 && document["reports"].size() == 1, "one report, status 0");
  const nlohmann::json& report = document["reports"][0];
  const nlohmann::json& samples = report["samples"];
  check(samples.size() == expected.names.size(), "a JSON sample for each row");
  for (std::size_t i = 0; i < samples.size(); ++i)
    check(samples[i]["name"] == unpadded(expected.names[i]), "a JSON sample's name unpadded");
  check(report["points"].size() <= 5, "at most five points");
  check(finite_numbers(document), "every JSON number finite");
}

void check_crlf(const std::string& results) {
  for (std::size_t i = 0; i < results.size(); ++i)
    if (results[i] == '\n') check(i > 0 && results[i - 1] == '\r', "results LF after CR");
}

void check_no_copy_left(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    check(name.rfind("CALRE", 0) != 0, "temporary copy left behind");
  }
}

calreg::RunSettings settings_from(const std::uint8_t* data) {
  calreg::RunSettings settings;
  settings.csv_output = data[0] & 1;
  settings.paginate = (data[0] >> 1) & 1;
  settings.page_length = static_cast<std::uint16_t>(25 + data[1] % 40);
  settings.abs_precision = static_cast<std::int16_t>(data[2] == 255 ? 32767 : 1 + data[2] % 45);
  settings.conc_precision = static_cast<std::int16_t>(data[3] == 255 ? 32767 : 1 + data[3] % 45);
  return settings;
}

FakeHost& host() {
  static FakeHost* shared = [] {
    auto* h = new FakeHost;
    h->make_directory(h->c_path("TMP"));
    return h;
  }();
  return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  FakeHost& h = host();
  calreg::RunSettings settings = settings_from(data);
  const bool use_tmp = (data[0] >> 2) & 1;
  h.env.clear();
  if (use_tmp) h.env["TMP"] = "C:\\TMP";
  // Bits 3 and 4 put the input just across the first 64 KiB, where the
  // copy and the reader change blocks; the byte before it may be a CR.
  std::string bytes;
  if (((data[0] >> 3) & 3) == 3) {
    bytes.assign(65536 - data[1] % 8, 'X');
    if (data[1] & 8) bytes.back() = '\r';
  }
  bytes.append(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::string_view report = bytes;
  h.write_file(h.c_path("WORK/R.TXT"), bytes);
  const std::string copy_directory = use_tmp ? h.c_path("TMP") : h.c_path("WORK");

  // The copy, made on its own and looked at before it is removed.
  std::optional<std::string> copy_name = calreg::normalise_report(h, "C:\\WORK\\R.TXT");
  check(copy_name.has_value(), "a copy is made");
  const std::string copy = h.read_file(h.host_path(*copy_name));
  check(copy == expected_copy(report), "copy follows the cleaning rules");
  for (std::size_t i = 0; i < copy.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(copy[i]);
    check((b >= 0x09 && b <= 0x0D) || (b >= 0x20 && b <= 0x7F), "copy holds allowed bytes");
    if (b == '\n' && i > 0) check(copy[i - 1] == '\r', "copy LF after CR");
  }
  h.remove(*copy_name);
  const ExpectedSamples expected = expected_samples(copy);

  // The whole analysis into a results file.
  calreg::CountryInfo country;
  int result = -1;
  std::string document;
  {
    std::unique_ptr<calreg::File> file = h.create("C:\\WORK\\OUT.REP");
    check(file != nullptr, "results file opens");
    calreg::TextWriter output(std::move(file));
    calreg::AnalysisState state(h, settings, output);
    state.report_path = "C:\\WORK\\R.TXT";
    calreg::TextWriter document_text(std::make_unique<calreg::testing::MemoryFile>(document));
    calreg::JsonDocument json(document_text);
    const calreg::RunReceivers receivers(h, settings, country, output, {&json});
    state.receivers = &receivers.list();
    const std::vector<std::string> arguments{"calreg", "C:\\WORK\\R.TXT"};
    json.run_begins(calreg::RunBegins{arguments, settings, "1997-09-24T22:30:15+00:00", "u",
                                      "h", "C:\\WORK", "/w", "C:\\WORK\\OUT.REP", false,
                                      "1.00"});
    try {
      result = calreg::analyse_report(state);
    } catch (const calreg::ProcessExit&) {
      fail("the analysis of a readable report ended the run");
    }
    json.report_source(calreg::ReportSource{state.report_path, "/w/R.TXT", report.size(),
                                            "1997-09-24T22:30:15+00:00", std::string(64, '0')});
    calreg::RunEnds ends;
    ends.finished = "1997-09-24T22:30:16+00:00";
    ends.results_name = "C:\\WORK\\OUT.REP";
    json.run_ends(ends);
    check(document_text.close() && json.written(), "the JSON document is written");
    // As the batch run does once a report is processed: the last input's
    // results go, whatever this one wrote.
    output.discard_old_content();
    check(output.close(), "results file closes");
  }
  const std::string results = h.read_file(h.c_path("WORK/OUT.REP"));
  check_crlf(results);
  check(result == (expected.section && !expected.names.empty() ? 1 : 0), "result value");
  check_rows(results, expected, settings.csv_output != 0);
  check_no_copy_left(copy_directory);
  check_document(document, expected);
  h.out.clear();
  h.err.clear();
  return 0;
}
