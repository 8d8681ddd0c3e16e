// Names and links on an ordinary Linux directory: a results name that is
// a link, directories that differ only in case, a report named as its own
// results file, host names that look like drives, a report the guard
// cannot read, and long host names given whole. The results go where the
// name says, and nothing else is touched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "support/as_user.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

class NamesTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, RunOptions options = {}) {
    options.arguments = std::move(args);
    if (options.directory.empty()) options.directory = dir.path();
    options.environment["LC_ALL"] = "C";
    return run_calreg(options);
  }
  TempDir dir;
};

// A results name that is a link to an existing file: the results go into
// that file, and every later step acts on it, not on the link: a run that
// matches nothing leaves it as it was, one that made it through a dangling
// link removes it, and so does a full disk. The link stays.
TEST_F(NamesTest, AResultsNameThatIsALinkActsOnTheFileItReaches) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  write_host_file(dir / "victim", "keep\n");
  fs::create_symlink("victim", dir / "ALL.REP");

  RunResult r = run({"A", "all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "ALL.REP"));
  EXPECT_EQ(count_of(read_host_file(dir / "victim"), "End of report."), 1u);

  r = run({"nomatch", "all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("NOMATCH.TXT: No such file or directory"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "ALL.REP"));
  EXPECT_EQ(count_of(read_host_file(dir / "victim"), "End of report."), 1u);

  fs::create_symlink("fresh", dir / "NEW.REP");
  r = run({"nomatch", "new"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_symlink(dir / "NEW.REP"));
  EXPECT_FALSE(fs::exists(dir / "fresh"));

  write_host_file(dir / "victim", "keep\n");
  for (int i = 0; i < 10; ++i)
    write_host_file(dir / ("R" + std::to_string(i) + ".TXT"), read_example("PB1003.TXT"));
  RunOptions full_disk;
  full_disk.file_size_limit = 2048;  // more than a copy, less than the blocks
  full_disk.ignored_signals = {SIGXFSZ};
  r = run({"R*.TXT", "all"}, full_disk);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Insufficient disk space!"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "ALL.REP"));
  EXPECT_FALSE(fs::exists(dir / "victim"));
}

// A report named in full that is the results file itself, under its own
// name or another: the run stops before anything is touched. An empty
// argument (a script's "$IN" unset) stops the run before anything is
// created, instead of taking the output for the report.
TEST_F(NamesTest, AReportThatIsItsOwnResultsFileIsLeftAsItIs) {
  write_host_file(dir / "B7.TXT", kSmallReport);
  ASSERT_EQ(run({"b7"}).status, 0);
  const std::string earlier = read_host_file(dir / "B7.REP");
  fs::create_hard_link(dir / "B7.REP", dir / "TWIN.REP");
  write_host_file(dir / "ALL.REP", earlier);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"b7.rep"}, dos_name(dir / "B7.REP") + " is both the report and the results file."},
      {{"B7.REP", "twin"}, dos_name(dir / "B7.REP") + " is both the report and the results file."},
      {{"/C", "b7.rep", "b7.rep"},
       dos_name(dir / "B7.REP") + " is both the report and the results file."},
      {{"", "all.rep"}, "Empty argument."},
      {{"b7", ""}, "Empty argument."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\n\a" + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Processing"), std::string::npos) << r.out;
    EXPECT_EQ(read_host_file(dir / "B7.REP"), earlier);
    EXPECT_EQ(read_host_file(dir / "ALL.REP"), earlier);
  }
}

// The guard fails closed: an output its owner may write but not read
// cannot be checked, so it is refused with its name and the system's
// text, and left as it is.
TEST_F(NamesTest, AnOutputTheGuardCannotReadIsRefused) {
  if (!can_run_as_nobody())
    GTEST_SKIP() << "needs root, setpriv, and a build tree and TMPDIR that nobody can reach";
  write_host_file(dir / "A.TXT", kSmallReport);
  write_host_file(dir / "RAW.TXT", kSmallReport);
  open_to_everyone(dir.path());
  give_to_nobody(dir / "RAW.TXT");
  fs::permissions(dir / "RAW.TXT", fs::perms::owner_write);
  RunOptions options;
  options.directory = dir.path();
  options.arguments = {"A", "raw.txt"};

  RunResult r = run_calreg_as_nobody(options);

  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\a" + dos_name(dir / "RAW.TXT") + ": Permission denied\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Processing"), std::string::npos) << r.out;
  EXPECT_EQ(read_host_file(dir / "RAW.TXT"), kSmallReport);
}

// In f/Data, with a sibling f/DATA: "DATA" is spelled exactly as the
// sibling is, so by the rule it means the sibling, through a relative name
// or a host path alike, for the report and for the results.
TEST_F(NamesTest, ACaseTwinOfTheCurrentDirectoryIsTakenAsSpelled) {
  write_host_file(dir / "f/Data/x.txt", kSmallReport);
  write_host_file(dir / "f/DATA/x.txt",
                  kSmallReport + "TWIN-SAMPLE                   0.2\n");
  RunOptions in_data;
  in_data.directory = dir / "f/Data";

  RunResult r = run({"../DATA/x.txt", "../DATA/res"}, in_data);
  EXPECT_EQ(r.status, 0) << r.err;
  // The user is told that the current directory's name leads elsewhere.
  EXPECT_NE(r.err.find("\a\t   >>> WARNING: " + dos_name(dir / "f/DATA") +
                       " names another directory than the current one: names in it "
                       "mean that one!\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "f/Data/RES.REP"));
  EXPECT_NE(read_host_file(dir / "f/DATA/RES.REP").find("TWIN-SAMPLE"), std::string::npos);

  r = run({dir / "f/DATA/x.txt", dir / "f/DATA/res2"}, in_data);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "f/Data/RES2.REP"));
  EXPECT_NE(read_host_file(dir / "f/DATA/RES2.REP").find("TWIN-SAMPLE"), std::string::npos);

  // Without the twin, nothing is said.
  fs::remove_all(dir / "f/DATA");
  r = run({"x.txt", "res3"}, in_data);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("names another directory"), std::string::npos) << r.err;
}

// In a directory whose DOS path is too long for a full name, names stay
// relative; a host name with ':' as its second character, delivered by the
// search, still opens the entry it came from, not a name on a drive.
TEST_F(NamesTest, DriveLikeHostNamesFromTheSearchOpenTheirOwnEntry) {
  std::string deep = dir.path();
  while (deep.size() < 100) deep += "/deeper-directory";
  write_host_file(deep + "/c:q.txt", kSmallReport + "OWN-SAMPLE                    0.2\n");
  write_host_file(deep + "/q.txt", kSmallReport + "OTHER-SAMPLE                  0.3\n");
  write_host_file(deep + "/a:b.txt", kSmallReport + "A-SAMPLE                      0.4\n");
  RunOptions in_deep;
  in_deep.directory = deep;

  RunResult r = run({"*.txt", "out"}, in_deep);

  EXPECT_EQ(r.status, 0) << r.err;
  // Names that stay relative keep their case.
  const std::string results = read_host_file(deep + "/out.REP");
  std::size_t own = results.find("REPORT FILE: .\\C:Q.TXT\r\n");
  std::size_t a = results.find("REPORT FILE: .\\A:B.TXT\r\n");
  std::size_t other = results.find("REPORT FILE: Q.TXT\r\n");
  ASSERT_NE(own, std::string::npos) << results;
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(other, std::string::npos);
  EXPECT_NE(results.find("A-SAMPLE"), std::string::npos);
  std::size_t own_row = results.find("OWN-SAMPLE");
  EXPECT_GT(own_row, own);
  EXPECT_LT(own_row, other);
  EXPECT_EQ(count_of(results, "OTHER-SAMPLE"), 1u);
}

// A report named whole by a long host name is found by that name; only
// when there is none is the name cut as designed. A results name derived
// from it is cut all the same.
TEST_F(NamesTest, ALongHostNameGivenWholeIsLookedUpWholeFirst) {
  write_host_file(dir / "batch2026b.txt", kSmallReport + "LONG-SAMPLE                   0.2\n");
  write_host_file(dir / "BATCH202.TXT", kSmallReport + "CUT-SAMPLE                    0.3\n");
  write_host_file(dir / "notes.text", kSmallReport + "TEXT-SAMPLE                   0.4\n");
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::string sample;
  } cases[] = {
      {{"batch2026b.txt", "out1"}, "OUT1.REP", "LONG-SAMPLE"},
      {{"BATCH2026B"}, "BATCH202.REP", "LONG-SAMPLE"},
      {{"./batch2026b.txt", "out2"}, "OUT2.REP", "LONG-SAMPLE"},
      {{"notes.text", "out3"}, "OUT3.REP", "TEXT-SAMPLE"},
      {{"batch202x.txt", "out4"}, "OUT4.REP", "CUT-SAMPLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_host_file(dir / c.output).find(c.sample), std::string::npos);
    fs::remove(dir / c.output);
  }
  RunResult r = run({"missing2026.txt", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\\MISSING2.TXT: No such file or directory"), std::string::npos) << r.err;
}

// Host names that hold a backslash (as unpacked from archives made on
// Windows) match the pattern but have no DOS name: each gets a warning that
// names it, and the run goes on without it.
TEST_F(NamesTest, ABackslashInAHostNameIsWarnedAboutNotPassedOver) {
  write_host_file(dir / "A.TXT", kSmallReport);
  write_host_file(dir / "lab\\b7.txt", kSmallReport);
  write_host_file(dir / "lab\\notes.doc", "not matched");

  RunResult r = run({"*.TXT", "out"});

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\a\t   >>> WARNING: lab\\b7.txt has no DOS name: skipped!\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("notes"), std::string::npos);
  EXPECT_EQ(count_of(r.out, " ==> "), 1u);
  EXPECT_EQ(count_of(read_host_file(dir / "OUT.REP"), "End of report."), 1u);

  fs::remove(dir / "A.TXT");
  r = run({"*.TXT", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("lab\\b7.txt has no DOS name"), std::string::npos) << r.err;
}

// Control characters in host names are printed as "?" wherever a name is
// printed: in the heading, on the console and in messages. A newline in
// a name forges no heading line, a form feed ejects no page. The files are
// still opened by their real names.
TEST_F(NamesTest, ControlCharactersInNamesArePrintedAsQuestionMarks) {
  write_host_file(dir / "a\nBATCH      : FORGED.TXT", kSmallReport);
  write_host_file(dir / "b\fc\x7f.txt", kSmallReport);

  RunResult r = run({"/F", "*.TXT", "out"});

  EXPECT_EQ(r.status, 0) << r.err;
  const std::string results = read_host_file(dir / "OUT.REP");
  EXPECT_NE(results.find("\\A?BATCH      : FORGED.TXT\r\n"), std::string::npos) << results;
  EXPECT_EQ(count_of(results, "\nBATCH      : "), 2u);  // each block's own line, no forged one
  EXPECT_NE(results.find("\\B?C?.TXT\r\n"), std::string::npos);
  EXPECT_EQ(count_of(results, "\f"), 3u);  // two blocks and the end of the run
  EXPECT_EQ(count_of(results, "S1          "), 2u);
  EXPECT_NE(r.out.find("\tA?BATCH      : FORGED.TXT ==> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tB?C?.TXT     ==> "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\f'), std::string::npos);

  r = run({"a\tb", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\\A?B.TXT: No such file or directory"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\t'), std::string::npos);
}

}  // namespace
}  // namespace calreg::testing
