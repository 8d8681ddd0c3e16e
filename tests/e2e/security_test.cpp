// Bad actors and bad habits: links planted at the temporary names, report
// contents that look like paths or format directives, and every way a
// report can end up named as the output. Nothing is written through a
// link, nothing outside the names the user gave, and no report is ever
// emptied.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/program.h"
#include "support/fake_host.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// Every entry under a directory with its bytes (links as their target).
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink())
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      tree[name] = read_host_file(entry.path().string());
    else
      tree[name] = "<dir>";
  }
  return tree;
}

class SecurityTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return run_calreg_in(dir.path(), std::move(args), std::move(env));
  }
  TempDir dir;
};

// Links planted at the first temporary names in a shared directory: they
// count as taken, the copy goes to the next free number, and nothing is
// written through them.
TEST_F(SecurityTest, PlantedLinksAtTemporaryNamesAreNeverWrittenThrough) {
  write_host_file(dir / "A.TXT", kSmallReport);
  write_host_file(dir / "target1", "precious 1");
  write_host_file(dir / "target2", "precious 2");
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "victim");
  fs::create_symlink(dir / "target1", dir / "tmp/CALRE0.$$$");
  fs::create_symlink(dir / "absent", dir / "tmp/CALRE1.$$$");
  fs::create_hard_link(dir / "target2", dir / "tmp/CALRE2.$$$");
  fs::create_symlink(dir / "victim", dir / "tmp/CALRE3.$$$");
  const auto before = snapshot(dir / "tmp");

  RunResult r = run({"A"}, {{"TMP", dir / "tmp"}});

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_host_file(dir / "A.REP").find("S1          "), std::string::npos);
  EXPECT_EQ(read_host_file(dir / "target1"), "precious 1");
  EXPECT_EQ(read_host_file(dir / "target2"), "precious 2");
  EXPECT_FALSE(fs::exists(dir / "absent"));
  EXPECT_TRUE(fs::is_empty(dir / "victim"));
  EXPECT_EQ(fs::hard_link_count(dir / "target2"), 2u);
  EXPECT_EQ(snapshot(dir / "tmp"), before);
}

// The same race on the test host: a link appears at each name just after
// the check found it free and before the copy is created.
class PlantingHost : public FakeHost {
 public:
  std::vector<std::string> tried;
  std::unique_ptr<File> create_new(std::string_view name) override {
    tried.emplace_back(name);
    const std::string path = host_path(name);
    switch (tried.size()) {
      case 1: fs::create_symlink(c_path("TARGET"), path); break;
      case 2: fs::create_symlink(c_path("ABSENT"), path); break;
      case 3: fs::create_hard_link(c_path("TARGET"), path); break;
      default: break;
    }
    return FakeHost::create_new(name);
  }
};

TEST(TemporaryNameRace, ALinkPlantedAfterTheCheckMovesOnToTheNextNumber) {
  PlantingHost host;
  host.write_file(host.c_path("WORK/A.TXT"), kSmallReport);
  host.write_file(host.c_path("TARGET"), "precious");

  EXPECT_EQ(run_program(host, {"calreg", "A"}), 0) << host.err;

  EXPECT_EQ(host.tried, (std::vector<std::string>{"CALRE0.$$$", "CALRE1.$$$", "CALRE2.$$$",
                                                  "CALRE3.$$$"}));
  EXPECT_EQ(host.read_file(host.c_path("TARGET")), "precious");
  EXPECT_FALSE(host.exists(host.c_path("ABSENT")));
  EXPECT_TRUE(fs::is_symlink(host.c_path("WORK/CALRE0.$$$")));
  EXPECT_FALSE(host.exists(host.c_path("WORK/CALRE3.$$$")));
  EXPECT_NE(host.read_file(host.c_path("WORK/A.REP")).find("S1          "), std::string::npos);
}

// A copy swapped for a link to another file between writing and reading:
// the copy is read back through the descriptor that wrote it, so the swap
// changes nothing. The swap is made at the moment a reopen by name would
// happen.
class SwappingHost : public FakeHost {
 public:
  std::vector<std::string> copies;
  int swaps = 0;
  std::unique_ptr<File> create_new(std::string_view name) override {
    copies.emplace_back(name);
    return FakeHost::create_new(name);
  }
  std::unique_ptr<File> open_read(std::string_view name) override {
    for (const std::string& copy : copies) {
      if (copy != name) continue;
      fs::remove(host_path(name));
      fs::create_symlink(c_path("SECRET"), host_path(name));
      ++swaps;
    }
    return FakeHost::open_read(name);
  }
};

TEST(TemporaryCopySwap, TheCopyIsReadBackThroughItsOwnDescriptor) {
  SwappingHost host;
  host.write_file(host.c_path("WORK/A.TXT"), kSmallReport);
  host.write_file(host.c_path("SECRET"),
                  "OPERATOR             top secret\nSAMPLE\nSAMPLE\nSECRET LINE       0.5\n");

  EXPECT_EQ(run_program(host, {"calreg", "A"}), 0) << host.err;

  EXPECT_EQ(host.swaps, 0);
  const std::string results = host.read_file(host.c_path("WORK/A.REP"));
  EXPECT_EQ(results.find("secret"), std::string::npos) << results;
  EXPECT_EQ(results.find("SECRET"), std::string::npos);
  EXPECT_NE(results.find("OPERATOR   : Ann"), std::string::npos);
  EXPECT_NE(results.find("S1          "), std::string::npos);
}

// Report contents that look like paths never become paths: after the run
// the tree differs from before by the output file alone.
TEST_F(SecurityTest, OnlyTheNamedOutputIsWrittenWhateverTheReportHolds) {
  const std::string tricky =
      "OPERATOR             ..\\..\\X.REP\nBATCH                /tmp/evil\n"
      "DATE                 C:\\AUTO\nSAMPLE\nBLANK       0.0\n"
      "STANDARD 1  1.0               0.1\nSTANDARD 2  2.0               0.2\nSAMPLE\n-\n"
      "..\\..\\EVIL.TXT              0.15\nC:\\EVIL\\X.REP                0.2\n"
      "LPT1                          0.3\n/etc/passwd                   0.4\n";
  fs::create_directories(dir / "DATA");
  fs::create_directories(dir / "SUB");
  write_host_file(dir / "DATA/R.TXT", tricky);
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {{{"DATA/R.TXT"}, "R.REP"},
               {{"DATA/R.TXT", "SUB\\RES.REP"}, "SUB/RES.REP"},
               {{"/C", "DATA/*.TXT", "sub/../RES2"}, "RES2.CSV"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    auto expected = snapshot(dir.path());
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir / c.output));
    expected[c.output] = read_host_file(dir / c.output);
    EXPECT_EQ(snapshot(dir.path()), expected);
  }
}

// Format directives in every field of a report, and in its name, come out
// as the bytes they are.
TEST_F(SecurityTest, FormatDirectivesInAReportAreWrittenLiterally) {
  const std::string report =
      "OPERATOR             %n%s%x%p%n%s\nDATE                 %s%n%x%d\n"
      "BATCH                %999999f%n\nSAMPLE\nBLANK%n%s  0.0\n"
      "STANDARD 1%s%n         0.1\nSTANDARD 2  2.0  %n%s%x%n%s%x 0.2\nSAMPLE\n-\n"
      "S%n%s%x%p%n%s%x%s            0.15\nQ%s%n                         %n%s\n";
  write_host_file(dir / "%S%N.TXT", report);
  for (const char* layout : {"/F", "/C"}) {
    SCOPED_TRACE(layout);
    RunResult r = run({layout, "%s%n.txt", "OUT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\t%S%N.TXT     ==> "), std::string::npos) << r.out;
    std::string results =
        read_host_file(dir / (std::string(layout) == "/C" ? "OUT.CSV" : "OUT.REP"));
    EXPECT_NE(results.find("S%n%s%x%p%n%"), std::string::npos);
    EXPECT_NE(results.find("Q%s%n       "), std::string::npos);
    if (std::string(layout) == "/F") {
      EXPECT_NE(results.find("OPERATOR   : %n%s%x%p%n%s\r\n"), std::string::npos);
      EXPECT_NE(results.find("BATCH DATE : %s%n%x%d"), std::string::npos);
      EXPECT_NE(results.find("BATCH      : %999999f%n\r\n"), std::string::npos);
      EXPECT_NE(results.find("%S%N.TXT\r\n"), std::string::npos);
    }
  }
}

// However a report comes to be named as the output, it is left as it is
// and the run stops before the "Processing" line.
TEST_F(SecurityTest, AReportNamedAsTheOutputIsNeverEmptied) {
  write_host_file(dir / "A.TXT", kSmallReport);
  write_host_file(dir / "B.TXT", kSmallReport + "S2                            0.3\n");
  write_host_file(dir / "low.txt", kSmallReport);
  write_host_file(dir / "CRLF.TXT", std::string("\r\n\x1b\x00SAMPLE\r\nrest\r\n", 18));
  write_host_file(dir / "LATE.TXT", std::string(70000, '\n') + "SAMPLE\n");
  write_host_file(dir / "CAPTURE.TXT",
                  std::string(100000, '\xDB') + std::string(100000, '\0') + kSmallReport);
  fs::create_symlink("B.TXT", dir / "LINK.REP");
  fs::create_hard_link(dir / "B.TXT", dir / "HARD.REP");
  const auto before = snapshot(dir.path());

  const std::vector<std::vector<std::string>> cases = {
      {"A.TXT", "B.TXT"},      // an unquoted *.TXT expanded by the shell
      {"A.TXT", "A.TXT"},      // the same name twice
      {"A.TXT", "a.txt"},      // a different case
      {"A.TXT", "LOW.TXT"},    // a host name in another case
      {"A.TXT", "LINK.REP"},   // a symbolic link to a report
      {"A.TXT", "HARD.REP"},   // a hard link to a report
      {"A.TXT", "CRLF.TXT"},   // the section line behind dropped bytes
      {"A.TXT", "LATE.TXT"},   // the section line beyond the first 64 KiB
      {"A.TXT", "CAPTURE.TXT"},  // behind a printer capture's high bytes and zeros
      {"/C", "A", "B.TXT"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Processing"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(" is a report file: it is left untouched.\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Quote wildcard patterns"), std::string::npos);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// The hint to quote patterns comes only where the shell may have expanded
// one: more than two names, or the refused output given as the second
// name. A report at the output name derived from the report's (a
// spreadsheet's R.CSV beside R.TXT) is refused without it.
TEST_F(SecurityTest, TheQuotingHintOnlyWhereTheShellMayHaveExpandedAPattern) {
  const std::string sheet = "SAMPLE,ABS\r\nS1,0.15\r\n";
  write_host_file(dir / "R.TXT", kSmallReport);
  write_host_file(dir / "R.CSV", sheet);
  write_host_file(dir / "S.TXT", kSmallReport);
  fs::create_directory(dir / "sub");
  write_host_file(dir / "sub/R.REP", sheet);
  struct Case {
    std::vector<std::string> args;
    bool hint;
  } cases[] = {
      {{"/C", "r"}, false},
      {{"r", "sub/"}, false},
      {{"r", "r.csv"}, true},
      {{"r.txt", "s.txt"}, true},
      {{"r.txt", "s.txt", "r.csv"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" is a report file: it is left untouched.\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Quote wildcard patterns") != std::string::npos, c.hint) << r.err;
    EXPECT_EQ(read_host_file(dir / "R.CSV"), sheet);
    EXPECT_EQ(read_host_file(dir / "sub/R.REP"), sheet);
  }
}

// The guard keeps reports, nothing more: an older results file and any
// other text are emptied and rewritten as designed.
TEST_F(SecurityTest, OtherExistingFilesAreStillEmptiedAsDesigned) {
  write_host_file(dir / "A.TXT", kSmallReport);
  ASSERT_EQ(run({"A"}).status, 0);
  ASSERT_EQ(run({"/C", "A"}).status, 0);
  const std::string tabular = read_host_file(dir / "A.REP");
  const std::string csv = read_host_file(dir / "A.CSV");
  write_host_file(dir / "NOTES.TXT", "just notes, much longer than any results block\n" +
                                         std::string(5000, 'x'));

  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {{{"A"}, "A.REP"},
               {{"/C", "A"}, "A.CSV"},
               {{"A", "NOTES.TXT"}, "NOTES.TXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string results = read_host_file(dir / c.output);
    EXPECT_EQ(results.size(), (c.output == "A.CSV" ? csv : tabular).size());
    EXPECT_EQ(results.find("just notes"), std::string::npos);
  }
}

}  // namespace
}  // namespace calreg::testing
