// The long options: taken anywhere and repeated, --alpha's values and
// errors, and every other "--" argument refused before any name is used.
#include "app/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/exit_status.h"
#include "support/fake_host.h"
#include "support/parse_test.h"

namespace calreg {
namespace {

// The empty class gives these tests a suite name of their own; parse(), parse_to_exit(), host,
// settings, report and output come from the ParseTest base.
class LongOptionsTest : public testing::ParseTest {};

TEST_F(LongOptionsTest, OptionsStandAnywhereAndMayBeRepeated) {
  // parse() gives 1 with the two names here and also with the single name in the next test, so the
  // result is no count of names. It is asserted because the checks below read what the parse left
  // in settings, report and output.
  ASSERT_EQ(parse({"--plot", "/C", "batch7", "--stats", "out", "--alpha=0.01", "--stats",
                   "--plot"}),
            1);
  EXPECT_EQ(settings.statistics, 1);
  EXPECT_EQ(settings.plot, 1);
  EXPECT_EQ(settings.alpha, 0.01);
  EXPECT_EQ(settings.csv_output, 1);
  // The options between the names do not shift them: batch7 is still the first name and becomes
  // the report, out the second and becomes the results file. Both are put in upper case and into
  // C:\WORK, and /C supplies the .CSV.
  EXPECT_EQ(report, "C:\\WORK\\BATCH7.TXT");
  EXPECT_EQ(output, "C:\\WORK\\OUT.CSV");
}

TEST_F(LongOptionsTest, WithoutThemNothingChanges) {
  ASSERT_EQ(parse({"batch7"}), 1);
  EXPECT_EQ(settings.statistics, 0);
  EXPECT_EQ(settings.plot, 0);
  EXPECT_EQ(settings.alpha, 0.05);
}

TEST_F(LongOptionsTest, AlphaTakesDecimalsInsideItsRange) {
  // 0.0000000001 is the lower bound itself and is taken, while 0.49999999999999 lies just under
  // the upper bound, which is not. A leading zero may be left out, as in .001.
  const std::pair<const char*, double> cases[] = {
      {"--alpha=0.05", 0.05}, {"--alpha=.001", 0.001}, {"--alpha=0.4999", 0.4999},
      {"--alpha=0.10", 0.1},  {"--alpha=0.2", 0.2}, {"--alpha=0.0000000001", 1e-10},
      {"--alpha=0.49999999999999", 0.49999999999999}};
  for (const auto& [argument, value] : cases) {
    // Fresh settings for each case, so a value left by the case before cannot satisfy the check.
    RunSettings taken;
    EXPECT_TRUE(take_long_option(host, argument, taken));
    // This is exact equality, not nearness: the option's text must convert to the very double the
    // compiler makes of the literal.
    EXPECT_EQ(taken.alpha, value) << argument;
  }
  ASSERT_EQ(parse({"--alpha=0.2", "batch7", "--alpha=0.01"}), 1);
  EXPECT_EQ(settings.alpha, 0.01);  // the last one counts
}

TEST_F(LongOptionsTest, AlphaErrorsNameTheOptionAndTheRange) {
  // The value is refused for its form as well as its size: 5e-2 would be 0.05, well inside the
  // range, but exponents are not taken, nor are signs, blanks, a decimal comma or a percent sign.
  // 0 and 0.5 test the bounds, and 0.00000000009999 falls just short of the lowest value allowed.
  const char* cases[] = {"--alpha",       "--alpha=",      "--alpha=0",      "--alpha=0.5",
                         "--alpha=0.7",   "--alpha=-0.05", "--alpha=5e-2",   "--alpha=0,05",
                         "--alpha=x",     "--alpha=0.05%", "--alpha=.",      "--alpha==0.05",
                         "--alpha=0.0.1", "--alpha= 0.05", "--alpha=1e-400", "--alpha=nan",
                         "--alpha=0.00000000009999", "--alpha=0.0000000000000001"};
  for (const char* argument : cases) {
    // Messages pile up in host.err, so without this a case could pass on the text of the one
    // before.
    host.err.clear();
    // Here 1 is the exit status of a refused command line, unlike the 1 that parse() returns for
    // one it accepts.
    EXPECT_EQ(parse_to_exit({"batch7", argument}), 1) << argument;
    EXPECT_NE(host.err.find("--alpha"), std::string::npos) << host.err;
    EXPECT_NE(host.err.find("0.0000000001 <= A < 0.5"), std::string::npos) << host.err;
    EXPECT_EQ(host.err.substr(0, 2), "\n\a");
  }
}

// --json names the document after the results file, --json=FILE as
// given (a host path, case and length kept), the last one counting;
// --json= names nothing.
TEST_F(LongOptionsTest, JsonTakesAFileNameAsGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {"--json", ""},
      {"--json=-", "-"},
      {"--json=out/Lims-Import.json", "out/Lims-Import.json"},
      {"--json=/srv/lims/a very long name of a document.json",
       "/srv/lims/a very long name of a document.json"}};
  for (const auto& [argument, path] : cases) {
    RunSettings taken;
    EXPECT_TRUE(take_long_option(host, argument, taken));
    EXPECT_TRUE(taken.json) << argument;
    EXPECT_EQ(taken.json_path, path) << argument;
  }
  // The bare --json comes last and wipes the path of the first one: a.json is replaced by the
  // empty path, not kept beside it.
  ASSERT_EQ(parse({"--json=a.json", "batch7", "--json"}), 1);
  EXPECT_TRUE(settings.json);
  EXPECT_EQ(settings.json_path, "");
  // The results file keeps its usual .REP name; asking for the document does not change the
  // layout.
  EXPECT_EQ(output, "C:\\WORK\\BATCH7.REP");
  host.err.clear();
  // An empty name has to be an error, since it would leave the same empty path as a bare --json
  // and could not be told from it.
  EXPECT_EQ(parse_to_exit({"batch7", "--json="}), 1);
  EXPECT_NE(host.err.find("--json= needs a file name"), std::string::npos) << host.err;
  EXPECT_EQ(long_option_meant("-json=x.json"), "--json=x.json");
}

TEST_F(LongOptionsTest, AcceptanceLimitsTakeDecimalsInsideTheirRanges) {
  ASSERT_EQ(parse({"batch7"}), 1);
  EXPECT_EQ(settings.min_r, 0.995);
  EXPECT_EQ(settings.max_deviation, 10);
  EXPECT_FALSE(settings.acceptance_given);

  // 1 is inside the range, however it is written, and 0 is outside, so 0.0001 stands for the low
  // end.
  const std::pair<const char*, double> min_r[] = {
      {"--min-r=0.999", 0.999}, {"--min-r=1", 1}, {"--min-r=1.0", 1}, {"--min-r=.9", 0.9},
      {"--min-r=0.0001", 0.0001}};
  for (const auto& [argument, value] : min_r) {
    RunSettings taken;
    EXPECT_TRUE(take_long_option(host, argument, taken));
    EXPECT_EQ(taken.min_r, value) << argument;
    EXPECT_EQ(taken.max_deviation, 10) << argument;
    // Either limit sets acceptance_given, but only its own flag beside it. The warning about
    // unused limits needs to know which of the two was typed, which the values alone cannot tell
    // when a default is given by hand.
    EXPECT_TRUE(taken.acceptance_given && taken.min_r_given && !taken.max_deviation_given);
  }
  // 100 is still inside the range. A point may end the number, as in 15., just as it may begin
  // one, as in .9; a point alone has no digit and is refused.
  const std::pair<const char*, double> max_deviation[] = {
      {"--max-deviation=5", 5}, {"--max-deviation=100", 100}, {"--max-deviation=2.5", 2.5},
      {"--max-deviation=0.01", 0.01}, {"--max-deviation=15.", 15}};
  for (const auto& [argument, value] : max_deviation) {
    RunSettings taken;
    EXPECT_TRUE(take_long_option(host, argument, taken));
    EXPECT_EQ(taken.max_deviation, value) << argument;
    EXPECT_EQ(taken.min_r, 0.995) << argument;
    EXPECT_TRUE(taken.acceptance_given && taken.max_deviation_given && !taken.min_r_given);
  }
  ASSERT_EQ(parse({"--min-r=0.99", "batch7", "--stats", "--min-r=0.98", "--max-deviation=7"}), 1);
  EXPECT_EQ(settings.min_r, 0.98);  // the last one counts
  EXPECT_EQ(settings.max_deviation, 7);
}

TEST_F(LongOptionsTest, AcceptanceLimitErrorsNameTheOptionAndTheRange) {
  // 9e-1 and 1e1 would be 0.9 and 10, both in range, and are refused for their exponents. 1.001
  // and 100.5 lie just past the upper bounds, which are themselves allowed.
  const std::pair<const char*, const char*> cases[] = {
      {"--min-r", "0 < R <= 1"},          {"--min-r=", "0 < R <= 1"},
      {"--min-r=0", "0 < R <= 1"},        {"--min-r=1.001", "0 < R <= 1"},
      {"--min-r=-0.9", "0 < R <= 1"},     {"--min-r=9e-1", "0 < R <= 1"},
      {"--min-r=0,99", "0 < R <= 1"},     {"--min-r=.", "0 < R <= 1"},
      {"--min-r=0.000", "0 < R <= 1"},    {"--min-r= 0.99", "0 < R <= 1"},
      {"--max-deviation", "0 < P <= 100"},      {"--max-deviation=", "0 < P <= 100"},
      {"--max-deviation=0", "0 < P <= 100"},    {"--max-deviation=100.5", "0 < P <= 100"},
      {"--max-deviation=10%", "0 < P <= 100"},  {"--max-deviation=-5", "0 < P <= 100"},
      {"--max-deviation=1e1", "0 < P <= 100"},  {"--max-deviation=nan", "0 < P <= 100"},
      {"--max-deviation=inf", "0 < P <= 100"},
      {"--max-deviation=1000", "0 < P <= 100"},
  };
  for (const auto& [argument, range] : cases) {
    host.err.clear();
    EXPECT_EQ(parse_to_exit({"--stats", "batch7", argument}), 1) << argument;
    // The option's name is the text before the equals sign: --min-r=0 gives --min-r. Without an
    // equals sign find() returns npos, and substr() then keeps the whole argument.
    const std::string option = std::string(argument).substr(0, std::string(argument).find('='));
    EXPECT_NE(host.err.find(option), std::string::npos) << host.err;
    EXPECT_NE(host.err.find(range), std::string::npos) << host.err;
    EXPECT_EQ(host.err.substr(0, 2), "\n\a");
  }
  host.err.clear();
  EXPECT_EQ(parse_to_exit({"batch7", "--min-r=2"}), 1);
  // The full wording is held once: the value is quoted as typed, then come the range and an
  // example.
  EXPECT_EQ(host.err,
            "\n\aInvalid --min-r value \"2\": give a decimal number R with 0 < R <= 1 (as in "
            "--min-r=0.999).\n");
  // Names must match whole and in lower case: --min-rr begins with a valid name and --max-dev is
  // the start of one, yet both are unknown.
  for (const char* argument : {"--min-rr=0.9", "--max-dev=5", "--min_r=0.9", "--MIN-R=0.9"}) {
    host.err.clear();
    EXPECT_EQ(parse_to_exit({"batch7", argument}), 1) << argument;
    EXPECT_EQ(host.err, "\n\aUnknown option: " + std::string(argument) + "\n");
  }
}

// Without --stats the limits judge nothing: a warning names those given.
TEST_F(LongOptionsTest, AcceptanceLimitsWithoutStatisticsWarn) {
  struct Case {
    std::vector<std::string> arguments;
    const char* warning;
  };
  // The third case gives the options in the opposite order to the warning: the text has a fixed
  // order, and its verb turns plural for two. An empty warning means nothing may be written.
  const Case cases[] = {
      {{"--min-r=0.99"}, "\a\t   >>> WARNING: --min-r has no effect without --stats!\n"},
      {{"--max-deviation=5", "--plot"},
       "\a\t   >>> WARNING: --max-deviation has no effect without --stats!\n"},
      {{"--max-deviation=5", "--min-r=0.99"},
       "\a\t   >>> WARNING: --min-r and --max-deviation have no effect without --stats!\n"},
      {{"--min-r=0.99", "--stats"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    RunSettings taken;
    for (const std::string& argument : c.arguments) ASSERT_TRUE(take_long_option(host, argument, taken));
    // Cleared after the options are taken, so that only the output of the warning function is
    // compared.
    host.err.clear();
    warn_if_acceptance_unused(host, taken);
    EXPECT_EQ(host.err, c.warning);
  }
}

// --html alone names the page after the results file; --html=FILE keeps
// the host path as given, case and all; the last one given holds.
TEST_F(LongOptionsTest, HtmlTakesAnOptionalHostPath) {
  const struct {
    std::vector<std::string> arguments;
    const char* path;
  } cases[] = {
      {{"--html", "batch7"}, ""},
      {{"--html=/tmp/Review Page.html", "batch7"}, "/tmp/Review Page.html"},
      {{"--html=a.html", "batch7", "--html"}, ""},
      {{"--html", "batch7", "--html=b.HTM"}, "b.HTM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // All cases share the fixture's settings; a new start keeps an html or path set by an earlier
    // case from passing for this one.
    settings = RunSettings{};
    ASSERT_EQ(parse(c.arguments), 1);
    EXPECT_TRUE(settings.html);
    EXPECT_EQ(settings.html_path, c.path);
    EXPECT_EQ(report, "C:\\WORK\\BATCH7.TXT");
  }
  settings = RunSettings{};
  ASSERT_EQ(parse({"batch7"}), 1);
  EXPECT_FALSE(settings.html);
  host.err.clear();
  EXPECT_EQ(parse_to_exit({"batch7", "--html="}), 1);
  EXPECT_NE(host.err.find("--html= needs a file name"), std::string::npos) << host.err;
  for (const char* argument : {"--htm", "--htmlx", "--HTML"}) {
    host.err.clear();
    EXPECT_EQ(parse_to_exit({"batch7", argument}), 1) << argument;
    EXPECT_EQ(host.err, "\n\aUnknown option: " + std::string(argument) + "\n");
  }
  EXPECT_EQ(long_option_meant("-HTML=x.html"), "--html=x.html");
}

TEST_F(LongOptionsTest, AnyOtherDoubleDashArgumentIsUnknown) {
  // A bare -- is not an end-of-options mark but an unknown option, and the options that take no
  // value are unknown once an equals sign follows.
  for (const char* argument : {"--stat", "--STATS", "--", "--plot=yes", "--alphas=0.1",
                               "--stats=1", "--x/y.txt", "--jsonx", "--JSON"}) {
    host.err.clear();
    EXPECT_EQ(parse_to_exit({"batch7", argument, "out"}), 1) << argument;
    EXPECT_EQ(host.err, "\n\aUnknown option: " + std::string(argument) + "\n");
    // The report may be unset or still as typed, but not yet C:\WORK\BATCH7.TXT: the refusal comes
    // before the names are completed.
    EXPECT_TRUE(report.empty() || report == "batch7");
  }
  // False means the argument is no long option and is left to the caller; unlike an unknown --
  // argument, it does not end the run.
  RunSettings untouched;
  EXPECT_FALSE(take_long_option(host, "-stats", untouched));
  EXPECT_FALSE(take_long_option(host, "/stats", untouched));
  EXPECT_FALSE(take_long_option(host, "stats", untouched));
}

// One dash where two were meant, in any case: the long option it spells,
// --alpha with its value; nothing for switches and names that spell none.
TEST(LongOptionMeant, NamesTheOptionASingleDashSpells) {
  // The name is matched whole and put in lower case, and a value is carried along only for options
  // that take one, so -stats=1 spells nothing. An argument that already has two dashes needs no
  // hint and gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"-stats", "--stats"},   {"-STATS", "--stats"},         {"-Plot", "--plot"},
      {"-help", "--help"},     {"-HELP", "--help"},           {"-version", "--version"},
      {"-alpha", "--alpha"},   {"-alpha=0.01", "--alpha=0.01"}, {"-ALPHA=.1", "--alpha=.1"},
      {"-min-r=0.99", "--min-r=0.99"}, {"-Max-Deviation=5", "--max-deviation=5"},
      {"--stats", ""},         {"-stat", ""},                 {"-statsx", ""},
      {"-stats=1", ""},        {"/stats", ""},                {"stats", ""},
      {"-p4:2", ""},           {"-h", ""},                    {"-", ""},
      {"", ""},                {"-v", ""},
  };
  for (const auto& [argument, meant] : cases)
    EXPECT_EQ(long_option_meant(argument), meant) << argument;
}

// A single-dash spelling read as a switch: -help shows the usage, then
// the hint; -plot is /P, as before, with a warning.
TEST_F(LongOptionsTest, ASwitchSpellingALongOptionSaysWhatWasMeant) {
  EXPECT_EQ(parse_to_exit({"-Help", "batch7"}), 1);
  // Position 0 means that the usage opens the standard output; the hint goes to the error stream.
  EXPECT_EQ(host.out.find("Calculates results"), 0u) << host.out;
  EXPECT_EQ(host.err, "Did you mean --help?\n");

  for (const char* plot : {"-plot", "-PLOT"}) {
    host.err.clear();
    ASSERT_EQ(parse({plot, "batch7"}), 1);
    EXPECT_EQ(host.err, std::string(plot) + " is read as the switch /P; did you mean --plot?\n");
    // The warning only suggests --plot; the picture stays off.
    EXPECT_EQ(settings.plot, 0);
    EXPECT_EQ(settings.abs_precision, 3);
    EXPECT_EQ(settings.conc_precision, 5);
  }
  host.err.clear();
  // Ordinary switches with one dash, with or without a value, bring no hint.
  ASSERT_EQ(parse({"-p4:2", "-c", "-f", "-l60", "batch7"}), 1);
  EXPECT_EQ(host.err, "");
}

// --long is the comma-separated layout as one table: it implies /C (and
// with it the .CSV extension), in any order and beside /C itself; a /F
// given with it is told and dropped, and a printer gets no pages either.
TEST_F(LongOptionsTest, LongImpliesTheCommaSeparatedLayoutWithoutPages) {
  // The first list spells out its type because the loop's element type is deduced from it; the
  // plain braces after it cannot supply one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--long", "batch7"}, {"batch7", "--long", "/C"},
        {"/c", "batch7", "--long"}}) {
    settings = RunSettings{};
    ASSERT_EQ(parse(args), 1);
    EXPECT_TRUE(settings.long_table);
    EXPECT_EQ(settings.csv_output, 1);
    EXPECT_EQ(output, "C:\\WORK\\BATCH7.CSV");
  }
  settings = RunSettings{};
  ASSERT_EQ(parse({"--long", "batch7", "out.rep"}), 1);
  // An extension given by the user stands: the implied /C only fills in a missing one.
  EXPECT_EQ(output, "C:\\WORK\\OUT.REP");

  settings = RunSettings{};
  ASSERT_EQ(parse({"--long", "batch7", "prn"}), 1);
  // Pagination is already off when the parse ends, so settle_long_table() finds nothing to drop
  // and stays silent.
  EXPECT_EQ(settings.paginate, 0);
  host.err.clear();
  settle_long_table(host, settings);
  EXPECT_EQ(host.err, "");

  settings = RunSettings{};
  ASSERT_EQ(parse({"--long", "/F", "batch7"}), 1);
  // The parse itself keeps /F; only settle_long_table(), called after it, warns and turns the
  // pages off.
  EXPECT_EQ(settings.paginate, 1);
  settle_long_table(host, settings);
  // host.err was last cleared before the printer case, so this equality also shows that nothing
  // was written since then but this warning.
  EXPECT_EQ(host.err, "\a\t   >>> WARNING: /F has no effect with --long!\n");
  EXPECT_EQ(settings.paginate, 0);

  settings = RunSettings{};
  // The counterpart without --long: the same call must leave /F in force and say nothing.
  ASSERT_EQ(parse({"/F", "batch7"}), 1);
  host.err.clear();
  settle_long_table(host, settings);
  EXPECT_EQ(host.err, "");
  EXPECT_EQ(settings.paginate, 1);
  EXPECT_FALSE(settings.long_table);
}

}  // namespace
}  // namespace calreg
