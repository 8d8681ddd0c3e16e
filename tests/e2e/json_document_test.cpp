// --json on the real binary: the bundled examples' documents validate
// against the schema and hold every value the results file shows, the
// SHA-256 of the inputs and of the results are sha256sum's, the standard
// output can hold the document alone, a fatal error and a break still give
// a whole document, and the name never replaces a report or follows a
// link.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/text_streams.h"
#include "support/numbered_report.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kSchema = std::string(CALREG_SOURCE_DIR) + "/doc/calreg-results.schema.json";
const std::string kChecker = std::string(CALREG_SOURCE_DIR) + "/tests/e2e/check_json_document.py";

bool have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string sha256sum(const std::string& path) {
  std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char digest[65] = {};
  const bool read = std::fscanf(pipe, "%64s", digest) == 1;
  pclose(pipe);
  return read ? digest : "";
}

class JsonRunTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, RunOptions options = {}) {
    options.arguments = std::move(args);
    options.directory = dir.path();
    options.environment["LC_ALL"] = "C";
    return run_calreg(options);
  }
  void copy_examples() {
    for (const char* name : {"CU0924.TXT", "PB1003.TXT", "ZN1105.TXT"})
      write_host_file(dir / name, read_example(name));
  }
  // The checker's verdict on a document: "ok" or what differs.
  std::string checked(const std::string& document) {
    std::string command = "python3 '" + kChecker + "' '" + document + "' '" + kSchema + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void skip_without_jsonschema() {
    if (!have("python3 -c 'import jsonschema'"))
      GTEST_SKIP() << "python3-jsonschema is not installed";
  }
  TempDir dir;
};

// Every layout and precision: the schema holds, every number of the
// results file is the document's at /P, and the digests are sha256sum's.
TEST_F(JsonRunTest, BundledExamplesValidateAndHoldEveryValueOfTheResults) {
  skip_without_jsonschema();
  copy_examples();
  const std::vector<std::vector<std::string>> switch_sets = {
      {}, {"/C"}, {"--stats"}, {"/C", "--stats"}, {"/P4:3", "/C"}, {"/P2:1", "--stats"}};
  for (std::size_t i = 0; i < switch_sets.size(); ++i) {
    std::vector<std::string> args = switch_sets[i];
    const std::string output = "RUN" + std::to_string(i);
    SCOPED_TRACE(output);
    args.insert(args.end(), {"*.TXT", output, "--json"});
    RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(checked(dir / (output + ".JSON")), "ok");

    Json document = Json::parse(read_host_file(dir / (output + ".JSON")));
    ASSERT_EQ(document["reports"].size(), 3u);
    for (const Json& report : document["reports"])
      EXPECT_EQ(report["sha256"], sha256sum(report["path"])) << report["path"];
    const std::string results = dir / (output + (i == 1 || i == 3 || i == 4 ? ".CSV" : ".REP"));
    EXPECT_EQ(document["results_file"]["path"], results);
    EXPECT_EQ(document["results_file"]["sha256"], sha256sum(results));
    EXPECT_EQ(document["status"], 0);
    EXPECT_TRUE(document["error"].is_null());
  }
}

// The keys scripts rely on, and a few values of CU0924 as the program
// holds them (floats in their shortest text).
TEST_F(JsonRunTest, KeysAndValuesOfAReport) {
  copy_examples();
  ASSERT_EQ(run({"--stats", "CU0924.TXT", "CU", "--json"}).status, 0);
  const std::string text = read_host_file(dir / "CU.JSON");
  ASSERT_EQ(text.rfind("{\"program\":\"CALREG\",\"version\":", 0), 0u) << text.substr(0, 80);
  Json document = Json::parse(text);
  std::vector<std::string> keys;
  for (auto& [key, value] : document.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"arguments", "error", "finished", "host", "program",
                                            "reports", "results_file", "settings", "started",
                                            "status", "user", "version", "working_directory"}));
  EXPECT_EQ(document["arguments"].back(), "--json");
  EXPECT_EQ(document["working_directory"]["path"], dir.path());
  const Json& report = document["reports"][0];
  EXPECT_EQ(report["header"]["operator"], "M. Keller");
  EXPECT_EQ(report["unit"], "mg/L");
  EXPECT_EQ(report["points"][4]["absorbance"], 0.49);
  EXPECT_NE(text.find("\"absorbance\":0.49,"), std::string::npos);
  EXPECT_NE(text.find("\"slope\":0.048871167,"), std::string::npos);
  EXPECT_EQ(report["line"]["points"], 5);
  EXPECT_EQ(report["samples"][0]["name"], "W-0924-01");
  EXPECT_EQ(report["samples"][3]["flag"], "ND");
  EXPECT_TRUE(report["statistics"]["available"]);
  EXPECT_EQ(report["size"], fs::file_size(dir / "CU0924.TXT"));
  EXPECT_EQ(report["warnings"].size(), 0u);
}

// R's jsonlite reads the document back, where R has it.
TEST_F(JsonRunTest, ReadBackByRsJsonlite) {
  if (!have("Rscript -e 'library(jsonlite)'")) GTEST_SKIP() << "R's jsonlite is not installed";
  copy_examples();
  ASSERT_EQ(run({"*.TXT", "ALL", "--json"}).status, 0);
  write_host_file(dir / "check.R",
                  "d <- jsonlite::fromJSON('ALL.JSON')\n"
                  "stopifnot(d$program == 'CALREG', nrow(d$reports) == 3,\n"
                  "          d$reports$samples[[1]]$name[1] == 'W-0924-01')\n");
  EXPECT_EQ(std::system(("cd '" + dir.path() + "' && Rscript check.R >/dev/null 2>&1").c_str()), 0);
}

// --json=- : the standard output holds the document alone; the lines that
// go there otherwise are on the standard error.
TEST_F(JsonRunTest, StandardOutputHoldsTheDocumentAlone) {
  copy_examples();
  RunResult r = run({"*.TXT", "ALL", "--json=-"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json document = Json::parse(r.out);
  EXPECT_EQ(document["reports"].size(), 3u);
  EXPECT_NE(r.err.find("Processing "), std::string::npos);
  EXPECT_NE(r.err.find("==> "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ALL.JSON"));
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// A reader that closes the pipe early: the run fails, and says why with
// the write's own reason, although the run went on after it (looking up
// the next report sets the error number anew).
TEST_F(JsonRunTest, APipeClosedEarlyIsToldWithItsOwnReason) {
  for (int i = 0; i < 40; ++i)
    write_host_file(dir / ("R" + std::to_string(100 + i) + ".TXT"),
                    numbered_report("R" + std::to_string(i), 500));
  write_host_file(dir / "closing.sh",
                  "LC_ALL=C '" + std::string(CALREG_BINARY) +
                      "' --json=- 'R*.TXT' ALL.REP 2>err.txt | head -c 100 >/dev/null\n"
                      "exit ${PIPESTATUS[0]}\n");
  const int status = std::system(("cd '" + dir.path() + "' && bash closing.sh").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = read_host_file(dir / "err.txt");
  EXPECT_NE(err.find("Cannot write the JSON document on the standard output: Broken pipe!"),
            std::string::npos)
      << err;
}

// The name: beside the results file after its name, or a host path as
// given (in its own case, no 8.3 cut).
TEST_F(JsonRunTest, NamedAfterTheResultsFileOrAsGiven) {
  copy_examples();
  fs::create_directory(dir / "out");
  ASSERT_EQ(run({"*.TXT", "out/batch7", "--json"}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "out/BATCH7.JSON"));
  ASSERT_EQ(run({"*.TXT", "out/other", "--json=out/Lims-Import.json"}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "out/Lims-Import.json"));
  EXPECT_EQ(Json::parse(read_host_file(dir / "out/Lims-Import.json"))["results_file"]["path"],
            dir / "out/OTHER.REP");
  EXPECT_TRUE(copies_in(dir / "out").empty());

  // A run that finds no report leaves the results file as it was, and the
  // document beside it; on the standard output it still tells the run.
  const std::string earlier = read_host_file(dir / "out/BATCH7.JSON");
  RunResult none = run({"NONE*.TXT", "out/batch7", "--json"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(read_host_file(dir / "out/BATCH7.JSON"), earlier);
  RunResult piped = run({"NONE*.TXT", "out/batch7", "--json=-"});
  EXPECT_EQ(piped.status, 1);
  Json told = Json::parse(piped.out);
  EXPECT_EQ(told["status"], 1);
  EXPECT_EQ(told["reports"].size(), 0u);
  EXPECT_NE(told["error"].get<std::string>().find("NONE*.TXT: "), std::string::npos);
  EXPECT_TRUE(copies_in(dir / "out").empty());

  RunResult r = run({"*.TXT", "ALL", "--json="});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--json= needs a file name"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
}

// Without --json nothing changes: the same results and console, no
// document.
TEST_F(JsonRunTest, WithoutTheOptionEveryOutputStays) {
  copy_examples();
  RunResult plain = run({"*.TXT", "ONE"});
  RunResult with = run({"*.TXT", "TWO", "--json"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(with.status, 0);
  EXPECT_FALSE(fs::exists(dir / "ONE.JSON"));
  EXPECT_EQ(mask_report_time(read_host_file(dir / "ONE.REP")),
            mask_report_time(read_host_file(dir / "TWO.REP")));
  std::string out = with.out;
  for (std::size_t at; (at = out.find("TWO.REP")) != std::string::npos;) out.replace(at, 7, "ONE.REP");
  EXPECT_EQ(out, plain.out);
  EXPECT_EQ(with.err, plain.err);
}

// The temporary directory fills up during the second report: the run
// ends on that fatal error, and the document is whole, with the first
// report, the status and the message.
TEST_F(JsonRunTest, AFatalErrorMidRunCompletesTheDocument) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  std::string big = read_example("PB1003.TXT");
  while (big.size() < 16384) big += "S-FILLER    1    1            0.150\n";
  write_host_file(dir / "B.TXT", big);
  fs::create_directory(dir / "tmp");
  RunOptions options;
  options.file_size_limit = 8192;
  options.ignored_signals = {SIGXFSZ};
  options.environment["TMP"] = dir / "tmp";
  RunResult r = run({"*.TXT", "ALL.REP", "--json"}, options);
  ASSERT_EQ(r.status, 1);
  Json document = Json::parse(read_host_file(dir / "ALL.JSON"));
  EXPECT_EQ(document["status"], 1);
  EXPECT_EQ(document["error"], "Error writing temporary file!");
  ASSERT_EQ(document["reports"].size(), 1u);
  EXPECT_EQ(document["reports"][0]["path"], dir / "A.TXT");
  EXPECT_EQ(document["results_file"]["sha256"], sha256sum(dir / "ALL.REP"));
  EXPECT_TRUE(copies_in(dir.path()).empty());
  if (have("python3 -c 'import jsonschema'")) {
    EXPECT_EQ(checked(dir / "ALL.JSON"), "ok");
  }
}

// A break while the second report is read: the document holds the first,
// the status and the break's message, in a file or on the standard output;
// so it does in a file when the break comes deep in a long report, whose
// samples the document is told on a thread of its own. (On the standard
// output the long report's megabytes can fill the pipe before the test
// reads it: a break that ends a write waiting there ends the document too,
// as it does for any device.)
TEST_F(JsonRunTest, ABreakMidRunCompletesTheDocument) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  for (int fillers : {0, 40000}) {
    for (const char* json : {"--json", "--json=-"}) {
      if (fillers > 0 && std::string(json) == "--json=-") continue;
      SCOPED_TRACE(std::string(json) + ", " + std::to_string(fillers) + " samples more");
      std::string second = read_example("ZN1105.TXT");
      for (int i = 0; i < fillers; ++i) second += "S-FILLER    1    1            0.150\n";
      second += "BREAKHERE   1    1            0.150\n";
      write_host_file(dir / "B.TXT", second);
      RunOptions options;
      options.environment = {{"LC_ALL", "C"},
                             {"TMP", dir.path()},
                             {"LD_PRELOAD", CALREG_INTERPOSER},
                             {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                             {"CALREG_INTERPOSE_BREAK_ON_READ", "BREAKHERE"}};
      RunResult r = run({"*.TXT", "ALL.REP", json}, options);
      ASSERT_EQ(r.status, 1) << r.err;
      const bool on_stdout = std::string(json) == "--json=-";
      Json document = Json::parse(on_stdout ? r.out : read_host_file(dir / "ALL.JSON"));
      EXPECT_EQ(document["status"], 1);
      EXPECT_EQ(document["error"], "User-requested abort.");
      ASSERT_GE(document["reports"].size(), 1u);
      EXPECT_EQ(document["reports"][0]["path"], dir / "A.TXT");
      if (!on_stdout) {
        EXPECT_EQ(document["reports"].size(), 1u);
      }
      EXPECT_TRUE(copies_in(dir.path()).empty());
      fs::remove(dir / "ALL.JSON");
    }
  }
}

// The results file's SHA-256 is taken as the writer thread writes it:
// over many blocks it is sha256sum's, and so it is when a long report's
// rows, already written, are cut off the file again because its copy
// filled a small temporary disk (the file is then read back).
TEST_F(JsonRunTest, TheResultsDigestHoldsOverManyBlocksAndAfterACut) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  write_host_file(dir / "B.TXT", numbered_report("Z", 300000));  // some 9 MB
  RunResult whole = run({"*.TXT", "WHOLE.REP", "--json"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  Json document = Json::parse(read_host_file(dir / "WHOLE.JSON"));
  ASSERT_GT(fs::file_size(dir / "WHOLE.REP"), 20u * kTextBlockSize);
  EXPECT_EQ(document["results_file"]["sha256"], sha256sum(dir / "WHOLE.REP"));
  EXPECT_EQ(document["results_file"]["size"], fs::file_size(dir / "WHOLE.REP"));

  if (geteuid() != 0) GTEST_SKIP() << "no tmpfs of its own: needs root and mount(2)";
  const std::string tmp = dir / "tmp";
  fs::create_directories(tmp);
  if (mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=4194304") != 0)
    GTEST_SKIP() << "no tmpfs of its own: mount(2) refused";
  RunOptions options;
  options.environment["TMP"] = tmp;
  RunResult cut = run({"*.TXT", "CUT.REP", "--json"}, options);
  umount(tmp.c_str());
  ASSERT_EQ(cut.status, 1) << cut.err;
  document = Json::parse(read_host_file(dir / "CUT.JSON"));
  EXPECT_EQ(document["error"], "Error writing temporary file!");
  ASSERT_EQ(document["reports"].size(), 1u);
  EXPECT_EQ(document["results_file"]["sha256"], sha256sum(dir / "CUT.REP"));
  EXPECT_EQ(document["results_file"]["size"], fs::file_size(dir / "CUT.REP"));
}

// A link at the name is replaced, never followed: its target stays, a
// dangling one is not made.
TEST_F(JsonRunTest, ALinkAtTheNameIsReplacedNeverFollowed) {
  copy_examples();
  write_host_file(dir / "victim.txt", "keep me\n");
  fs::create_symlink(dir / "victim.txt", dir / "ALL.JSON");
  fs::create_symlink(dir / "nowhere.txt", dir / "TWO.JSON");
  ASSERT_EQ(run({"*.TXT", "ALL", "--json"}).status, 0);
  ASSERT_EQ(run({"*.TXT", "TWO", "--json"}).status, 0);
  EXPECT_EQ(read_host_file(dir / "victim.txt"), "keep me\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  for (const char* name : {"ALL.JSON", "TWO.JSON"}) {
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(Json::parse(read_host_file(dir / name))["status"], 0) << name;
  }
}

// A report, the results file or any other file at the name is left as it
// is, and the run stops before anything is made; an earlier document is
// replaced.
TEST_F(JsonRunTest, OnlyAnEarlierDocumentIsReplaced) {
  copy_examples();
  const std::string report = read_example("CU0924.TXT");
  struct Case {
    std::string json;
    std::string says;
  } cases[] = {{"--json=CU0924.TXT", "CU0924.TXT is a report file: it is left untouched"},
               {"--json=ALL.REP", "is the results file"},
               {"--json=notes.json", "is not a JSON document of CALREG"}};
  write_host_file(dir / "notes.json", "{\"mine\": true}\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    RunResult r = run({"*.TXT", "ALL", c.json});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Processing"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
  }
  EXPECT_EQ(read_host_file(dir / "CU0924.TXT"), report);
  EXPECT_EQ(read_host_file(dir / "notes.json"), "{\"mine\": true}\n");
  ASSERT_EQ(run({"*.TXT", "ALL", "--json"}).status, 0);
  ASSERT_EQ(run({"CU0924.TXT", "ALL", "--json"}).status, 0);
  EXPECT_EQ(Json::parse(read_host_file(dir / "ALL.JSON"))["reports"].size(), 1u);
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

}  // namespace
}  // namespace calreg::testing
