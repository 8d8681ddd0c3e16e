/*
 * Checks how a POSIX host serves DOS-style file requests from real directories, from name
 * resolution and searches to creating, appending, cutting and renaming, and also how it reads
 * locale formats and records break signals. Tests plant entries under host spellings with c_path
 * and d_path, make requests under DOS names, then compare the result, error_number() and the bytes
 * on disk. Where the working directory matters, a second PosixHost is laid over the same tree with
 * its own configuration. A pending break is state shared by the host and its open files: once set,
 * ordinary reads and writes throw UserBreak, and acknowledge_break() clears it.
 */
#include "platform/posix_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix_file.h"
#include "platform/process_exit.h"
#include "support/memory_file.h"
#include "support/fake_host.h"

namespace calreg {
namespace {

using testing::FakeHost;

// Reads in pieces of up to 64 bytes until read() returns zero or less, so a read error looks like
// the end of the file and merely shortens the text. The position is left at the end; a caller must
// rewind before reading again.
std::string read_all(File& file) {
  std::string text;
  char buffer[64];
  long count;
  while ((count = file.read(buffer, sizeof buffer)) > 0) text.append(buffer, count);
  return text;
}

// Gathers the names of a whole search in delivery order. find_first() already leaves the first
// match in record.current, so the loop takes a name before it asks for the next; a search that
// finds nothing gives an empty list.
std::vector<std::string> search_names(Host& host, std::string_view pattern,
                                      SearchAttributes attributes) {
  std::vector<std::string> names;
  SearchRecord record;
  if (!host.find_first(pattern, attributes, record)) return names;
  do {
    // A name that no DOS name can stand for is marked: it is delivered for
    // a warning, never to be opened.
    names.push_back((record.current.nameable ? "" : "!") + record.current.name);
  } while (host.find_next(record));
  return names;
}

// Googletest builds a new fixture object for each test, so each one starts with a FakeHost of its
// own and can plant names without regard to the other tests.
class PosixHostTest : public ::testing::Test {
 protected:
  FakeHost host;
};

// The DOS form of the working directory is the host path with the drive's root taken off, in upper
// case and with backslashes. A drive the working directory does not lie on starts at its root,
// "\\".
TEST(PosixHostSetup, CurrentDirectoryInDosForm) {
  PosixHostConfig config;
  config.current_directory = "/home/lab/work";
  EXPECT_EQ(PosixHost(config).drives().directory_of('C'), "\\HOME\\LAB\\WORK");
  EXPECT_EQ(PosixHost(config).drives().directory_of('D'), "\\");

  config.current_directory = "/";
  EXPECT_EQ(PosixHost(config).drives().directory_of('C'), "\\");

  // The root's closing slash does not count: "/srv/c/data" below "/srv/c/" leaves "\\DATA".
  config.drive_roots = {{'C', "/srv/c/"}};
  config.current_directory = "/srv/c/data";
  EXPECT_EQ(PosixHost(config).drives().directory_of('C'), "\\DATA");
  // "/srv/cd" begins with the letters "/srv/c" but is a sibling, so the comparison must respect
  // whole path components. The empty result means that no DOS form exists, which differs from
  // "\\", the root itself.
  config.current_directory = "/srv/cd";  // not below the root
  EXPECT_EQ(PosixHost(config).drives().directory_of('C'), "");
}

// Drive E: has no root, so host_path() has nothing to give but an empty string, and an open fails
// with ENOENT like that of a missing file.
TEST_F(PosixHostTest, FakeTreeMapsDrives) {
  EXPECT_EQ(host.drives().directory_of('C'), "\\WORK");
  EXPECT_EQ(host.host_path("C:\\WORK\\X"), host.c_path("WORK/X"));
  EXPECT_EQ(host.host_path("D:\\X"), host.d_path("X"));
  EXPECT_EQ(host.host_path("E:\\X"), "");
  EXPECT_EQ(host.open_read("E:\\X"), nullptr);
  EXPECT_EQ(host.error_number(), ENOENT);
}

TEST_F(PosixHostTest, ResolvesWithoutRegardToCase) {
  host.write_file(host.c_path("WORK/batch7.txt"), "lower");
  host.write_file(host.d_path("Data/B8.txt"), "d drive");

  std::unique_ptr<File> file = host.open_read("C:\\WORK\\BATCH7.TXT");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(*file), "lower");
  EXPECT_EQ(host.host_path("batch7.TXT"), host.c_path("WORK/batch7.txt"));

  // A lower-case drive letter and a mix of both slashes are accepted, and the directory is matched
  // in any case as well: this name reaches "Data/B8.txt".
  file = host.open_read("d:/data\\b8.TXT");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(*file), "d drive");
}

// The three files differ only in case, so the test needs a file system that keeps such names
// apart; elsewhere the later writes would replace the earlier ones.
TEST_F(PosixHostTest, ExactSpellingWinsElseFirstInByteOrder) {
  host.write_file(host.c_path("WORK/b.txt"), "b.txt");
  host.write_file(host.c_path("WORK/b.Txt"), "b.Txt");
  host.write_file(host.c_path("WORK/B.tXT"), "B.tXT");
  EXPECT_EQ(host.host_path("b.txt"), host.c_path("WORK/b.txt"));
  EXPECT_EQ(host.host_path("b.Txt"), host.c_path("WORK/b.Txt"));
  // No exact entry: "B.tXT" sorts before the lower-case names.
  EXPECT_EQ(host.host_path("B.TXT"), host.c_path("WORK/B.tXT"));
}

// Directories on the way take the spelling they have on disk, here "out", while a new last
// component keeps the spelling of the request, "BATCH7.REP".
TEST_F(PosixHostTest, CreatesUnderTheNameAsSpelled) {
  host.make_directory(host.c_path("WORK/out"));
  std::unique_ptr<File> file = host.create("C:\\WORK\\OUT\\BATCH7.REP");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("x", 1));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(host.read_file(host.c_path("WORK/out/BATCH7.REP")), "x");

  // An existing file of the same name in another case is rewritten, not
  // doubled.
  host.write_file(host.c_path("WORK/res.rep"), "old");
  file = host.create("C:\\WORK\\RES.REP");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("y", 1));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(host.read_file(host.c_path("WORK/res.rep")), "y");
  EXPECT_FALSE(host.exists(host.c_path("WORK/RES.REP")));
}

// The old content of a file that create() claimed goes once, before the
// first byte of the new: by empty_claimed (which a writer thread calls
// before its first block), else at the first write of any kind. A later
// call never empties what was written since, and a file never written
// keeps its old content at the close.
TEST_F(PosixHostTest, AClaimedFileIsEmptiedOnceBeforeItsFirstByte) {
  // Longer than the new text on purpose: if the old bytes were overwritten without being emptied
  // first, the rest of them would show after "new".
  const std::string old = "yesterday's results, longer than today's";
  // One way to write the claimed file, and what the file must hold after the close.
  struct Case {
    const char* how;
    std::function<void(File&)> write_new;
    std::string result;
  };
  const Case cases[] = {
      {"empty_claimed", [](File& f) {
         // empty_claimed() and write_detached() return 0 on success, unlike write(), which returns
         // true. The second empty_claimed() comes after bytes were written and must leave them
         // alone, or the result would be empty instead of "new".
         EXPECT_EQ(f.empty_claimed(), 0);
         EXPECT_EQ(f.write_detached("new", 3), 0);
         EXPECT_EQ(f.empty_claimed(), 0);
       }, "new"},
      {"write", [](File& f) { EXPECT_TRUE(f.write("new", 3)); }, "new"},
      {"write_at_exit", [](File& f) { EXPECT_TRUE(f.write_at_exit("new", 3)); }, "new"},
      {"write_detached", [](File& f) { EXPECT_EQ(f.write_detached("new", 3), 0); }, "new"},
      {"close only", [](File&) {}, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    host.write_file(host.c_path("WORK/OLD.REP"), old);
    std::unique_ptr<File> file = host.create("OLD.REP");
    ASSERT_NE(file, nullptr);
    // Still there: the emptying is left to whoever writes the file.
    EXPECT_EQ(host.read_file(host.c_path("WORK/OLD.REP")), old);
    c.write_new(*file);
    EXPECT_TRUE(file->close());
    EXPECT_EQ(host.read_file(host.c_path("WORK/OLD.REP")), c.result);
  }
}

// Whether create() made the file: a new name or a dangling link's target
// is made; an existing file, empty or not, and one reached through a link
// were there before. A printer is never made.
TEST_F(PosixHostTest, CreateTellsWhetherItMadeTheFile) {
  host.write_file(host.c_path("WORK/OLD.REP"), "old");
  // An empty file that was there before must still count as not made, so the answer cannot be
  // drawn from a size of zero.
  host.write_file(host.c_path("WORK/EMPTY.REP"), "");
  host.write_file(host.c_path("WORK/target"), "old");
  std::filesystem::create_symlink("target", host.c_path("WORK/LINK.REP"));
  std::filesystem::create_symlink("nowhere", host.c_path("WORK/DANGLING.REP"));
  host.write_file(host.device_path("lp0"), "");
  const std::pair<const char*, bool> cases[] = {
      {"NEW.REP", true},      {"OLD.REP", false}, {"EMPTY.REP", false},
      {"LINK.REP", false},    {"DANGLING.REP", true}, {"LPT1", false}};
  for (const auto& [name, made] : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<File> file = host.create(name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->created(), made);
  }
  // The link's relative target is resolved from the directory of the link, so the file that
  // create() made through it appears as "WORK/nowhere", not under the link's own name.
  EXPECT_TRUE(host.exists(host.c_path("WORK/nowhere")));
}

// The POSIX file system allows "*" and "?" in a name, so without a refusal by the host these calls
// would leave files that are literally called "*.REP" and "A?.REP".
TEST_F(PosixHostTest, NeverCreatesAWildcardName) {
  EXPECT_EQ(host.create("C:\\WORK\\*.REP"), nullptr);
  EXPECT_EQ(host.error_number(), ENOENT);
  EXPECT_EQ(host.create("C:\\WORK\\A?.REP"), nullptr);
  EXPECT_FALSE(host.exists(host.c_path("WORK/*.REP")));
  EXPECT_FALSE(host.exists(host.c_path("WORK/A?.REP")));
}

TEST_F(PosixHostTest, CurrentDirectoryPrefixUsesTheRealDirectory) {
  // The working directory is spelled "lab" on the host; with no other
  // spelling beside it, its DOS form reaches it.
  host.make_directory(host.c_path("lab"));
  PosixHostConfig config;
  config.drive_roots = {{'C', host.c_path("")}};
  config.current_directory = host.c_path("lab");
  // A second host over the same tree, with another working directory; the fixture's host goes on
  // serving to plant files and look at them.
  PosixHost lab(config);
  ASSERT_EQ(lab.drives().directory_of('C'), "\\LAB");

  EXPECT_EQ(lab.host_path("C:\\LAB\\F.TXT"), host.c_path("lab/F.TXT"));
  EXPECT_EQ(lab.host_path("F.TXT"), host.c_path("lab/F.TXT"));
  // "\\LABS" starts with the letters of the current directory "\\LAB" but is another name, so it
  // must not be led into "lab". Nothing of that name exists, and the path keeps the spelling of
  // the request.
  EXPECT_EQ(lab.host_path("C:\\LABS\\F.TXT"), host.c_path("LABS/F.TXT"));
  ASSERT_NE(lab.create("C:\\LAB\\NEW.REP"), nullptr);
  EXPECT_TRUE(host.exists(host.c_path("lab/NEW.REP")));
}

TEST_F(PosixHostTest, ACaseTwinOfTheCurrentDirectoryFollowsTheSpellingRule) {
  // A sibling spelled "LAB" exactly as the DOS form is: by the rule the
  // exact spelling wins, for names in the current directory too.
  host.make_directory(host.c_path("lab"));
  host.make_directory(host.c_path("LAB"));
  PosixHostConfig config;
  config.drive_roots = {{'C', host.c_path("")}};
  config.current_directory = host.c_path("lab");
  PosixHost lab(config);
  ASSERT_EQ(lab.drives().directory_of('C'), "\\LAB");

  // The host was started in "lab", yet its DOS form "\\LAB" now matches the twin exactly and leads
  // there. The DOS path decides, not the directory in the configuration; only a request spelled
  // "lab" reaches the other one.
  EXPECT_EQ(lab.host_path("C:\\LAB\\F.TXT"), host.c_path("LAB/F.TXT"));
  EXPECT_EQ(lab.host_path("..\\LAB\\F.TXT"), host.c_path("LAB/F.TXT"));
  EXPECT_EQ(lab.host_path("..\\lab\\F.TXT"), host.c_path("lab/F.TXT"));
  ASSERT_NE(lab.create("C:\\LAB\\NEW.REP"), nullptr);
  EXPECT_TRUE(host.exists(host.c_path("LAB/NEW.REP")));
  EXPECT_FALSE(host.exists(host.c_path("lab/NEW.REP")));
}

// The working directory lies outside the root of C:, so it has no DOS form. A name without drive
// or directory is then looked up in the host directory itself, still in any case, while full names
// go through the drive root as usual.
TEST_F(PosixHostTest, RelativeNamesWithUnknownDirectoryUseTheHostOne) {
  host.write_file(host.root() + "/elsewhere/rel.txt", "r");
  PosixHostConfig config;
  config.drive_roots = {{'C', host.c_path("")}};
  config.current_directory = host.root() + "/elsewhere";
  PosixHost outside(config);
  ASSERT_EQ(outside.drives().directory_of('C'), "");

  EXPECT_EQ(outside.host_path("rel.txt"), host.root() + "/elsewhere/rel.txt");
  EXPECT_NE(outside.open_read("REL.TXT"), nullptr);
  EXPECT_EQ(outside.host_path("C:\\WORK\\X"), host.c_path("WORK/X"));
}

// file_missing says that the directory is there and only the last component is absent, so the name
// is free to create. A drive without a root, a missing directory and a plain file used as a
// directory all give path_missing.
TEST_F(PosixHostTest, QueryNameTellsMissingFileFromMissingPath) {
  host.write_file(host.c_path("WORK/batch7.txt"), "");
  EXPECT_EQ(host.query_name("C:\\WORK\\BATCH7.TXT"), NameStatus::exists);
  EXPECT_EQ(host.query_name("C:\\WORK"), NameStatus::exists);
  EXPECT_EQ(host.query_name("C:\\WORK\\CALRE0.$$$"), NameStatus::file_missing);
  EXPECT_EQ(host.query_name("C:\\NODIR\\CALRE0.$$$"), NameStatus::path_missing);
  EXPECT_EQ(host.query_name("C:\\WORK\\BATCH7.TXT\\CALRE0.$$$"),
            NameStatus::path_missing);
  EXPECT_EQ(host.query_name("E:\\CALRE0.$$$"), NameStatus::path_missing);
  // A host path, as TMP may hold one, resolves on drive C:.
  EXPECT_EQ(host.query_name("/WORK/CALRE0.$$$"), NameStatus::file_missing);
}

// A link counts as an existing name whether its target exists or not. If it were followed, the
// first case would overwrite "target" and the second would make "absent", both outside WORK.
TEST_F(PosixHostTest, CreateNewRefusesExistingNamesAndLinks) {
  host.write_file(host.c_path("WORK/CALRE0.$$$"), "taken");
  EXPECT_EQ(host.create_new("C:\\WORK\\CALRE0.$$$"), nullptr);
  EXPECT_EQ(host.error_number(), EEXIST);
  EXPECT_EQ(host.read_file(host.c_path("WORK/CALRE0.$$$")), "taken");

  host.write_file(host.c_path("target"), "precious");
  ASSERT_EQ(symlink(host.c_path("target").c_str(),
                    host.c_path("WORK/CALRE1.$$$").c_str()), 0);
  ASSERT_EQ(symlink(host.c_path("absent").c_str(),
                    host.c_path("WORK/CALRE2.$$$").c_str()), 0);
  EXPECT_EQ(host.create_new("C:\\WORK\\CALRE1.$$$"), nullptr);
  EXPECT_EQ(host.create_new("C:\\WORK\\CALRE2.$$$"), nullptr);
  EXPECT_EQ(host.read_file(host.c_path("target")), "precious");
  EXPECT_FALSE(host.exists(host.c_path("absent")));

  std::unique_ptr<File> file = host.create_new("C:\\WORK\\CALRE3.$$$");
  ASSERT_NE(file, nullptr);
  struct stat status;
  ASSERT_EQ(stat(host.c_path("WORK/CALRE3.$$$").c_str(), &status), 0);
  // Nobody but the owner may read or write the new file; create_new_shared() is the call that
  // leaves the mode to the umask.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A shared new file is as exclusive as create_new, with the umask's mode.
TEST_F(PosixHostTest, CreateNewSharedFollowsTheUmask) {
  host.write_file(host.c_path("target"), "precious");
  ASSERT_EQ(symlink(host.c_path("target").c_str(), host.c_path("WORK/LINKED.SVG").c_str()), 0);
  EXPECT_EQ(host.create_new_shared("C:\\WORK\\LINKED.SVG"), nullptr);
  EXPECT_EQ(host.read_file(host.c_path("target")), "precious");
  // The umask belongs to the whole process, so it is put back right after the call, before an
  // assertion can leave the test.
  mode_t saved = umask(027);
  std::unique_ptr<File> file = host.create_new_shared("C:\\WORK\\NEW.SVG");
  umask(saved);
  ASSERT_NE(file, nullptr);
  struct stat status;
  ASSERT_EQ(stat(host.c_path("WORK/NEW.SVG").c_str(), &status), 0);
  // Read and write for everyone, 0666, less the bits of the umask 027 leaves 0640: the group loses
  // writing, others lose both.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A rename that may not replace leaves whatever is at the new name, a
// dangling link and a directory included; one that may replaces a link
// itself, never its target.
TEST_F(PosixHostTest, RenameFileReplacesOnlyWhenAskedAndNeverThroughALink) {
  host.write_file(host.c_path("target"), "precious");
  // One state of the new name before the rename. An ASSERT inside plant leaves only that lambda,
  // not the test, so the checks after it still run.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;  // at the host path
    bool replace;
    bool renamed;
  };
  const Case cases[] = {
      {"free name", [](const std::string&) {}, false, true},
      {"file", [&](const std::string& at) { host.write_file(at, "old"); }, false, false},
      {"dangling link",
       [&](const std::string& at) { ASSERT_EQ(symlink(host.c_path("absent").c_str(), at.c_str()), 0); },
       false, false},
      {"directory", [&](const std::string& at) { host.make_directory(at); }, false, false},
      {"file replaced", [&](const std::string& at) { host.write_file(at, "old"); }, true, true},
      {"link replaced",
       [&](const std::string& at) { ASSERT_EQ(symlink(host.c_path("target").c_str(), at.c_str()), 0); },
       true, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a new name of its own, R0.SVG to R5.SVG, so what a refused rename left behind
    // cannot meet the next case. The number is raised only in the second line, after both
    // spellings have used the same value.
    const std::string name = "C:\\WORK\\R" + std::to_string(number) + ".SVG";
    const std::string at = host.c_path("WORK/R" + std::to_string(number++) + ".SVG");
    c.plant(at);
    host.write_file(host.c_path("WORK/CALRE9.$$$"), "new");
    EXPECT_EQ(host.rename_file("C:\\WORK\\CALRE9.$$$", name, c.replace), c.renamed);
    if (c.renamed) {
      EXPECT_EQ(host.read_file(at), "new");
      EXPECT_FALSE(host.exists(host.c_path("WORK/CALRE9.$$$")));
    } else {
      // A refused rename must leave the source in place with its content, so the caller can try
      // another name.
      EXPECT_EQ(host.error_number(), EEXIST);
      EXPECT_EQ(host.read_file(host.c_path("WORK/CALRE9.$$$")), "new");
    }
    // Checked after every case, though it matters most for the replaced link: the new file has to
    // take the place of the link while the file it pointed to keeps its bytes.
    EXPECT_EQ(host.read_file(host.c_path("target")), "precious");
  }
}

// A bare printer name stands for a device whose number is one lower: "lpt2" writes to lp1. Case
// and extension do not matter, so "PRN.REP" is a printer too and fails while its device is absent,
// rather than becoming a file in WORK.
TEST_F(PosixHostTest, PrinterNamesOpenExistingDevicesOnly) {
  host.write_file(host.device_path("lp1"), "");
  std::unique_ptr<File> printer = host.create("lpt2");
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(printer->write("\f", 1));
  EXPECT_TRUE(printer->close());
  EXPECT_EQ(host.read_file(host.device_path("lp1")), "\f");

  EXPECT_EQ(host.create("PRN.REP"), nullptr);
  EXPECT_EQ(host.error_number(), ENOENT);
  EXPECT_EQ(host.create("LPT3"), nullptr);
  EXPECT_FALSE(host.exists(host.device_path("lp0")));
  EXPECT_FALSE(host.exists(host.device_path("lp2")));
  EXPECT_FALSE(host.exists(host.c_path("WORK/PRN.REP")));
  EXPECT_FALSE(host.exists(host.c_path("WORK/LPT3")));

  // Removing a printer name is refused with EACCES, so the device entry stays.
  EXPECT_FALSE(host.remove("LPT2"));
  EXPECT_EQ(host.error_number(), EACCES);
  EXPECT_TRUE(host.exists(host.device_path("lp1")));

  // With a directory it is a file name like any other.
  ASSERT_NE(host.create("C:\\WORK\\LPT1"), nullptr);
  EXPECT_TRUE(host.exists(host.c_path("WORK/LPT1")));
}

// Opening a FIFO for reading normally waits until some writer opens it, so a host that did not
// refuse it could hang here. FIFO, directory and missing file all report ENOENT; a caller cannot
// tell them apart by the error number.
TEST_F(PosixHostTest, OpenReadRefusesFifosAndDirectories) {
  ASSERT_EQ(mkfifo(host.c_path("WORK/pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(host.open_read("C:\\WORK\\PIPE.TXT"), nullptr);
  EXPECT_EQ(host.error_number(), ENOENT);
  EXPECT_EQ(host.open_read("C:\\WORK"), nullptr);
  EXPECT_EQ(host.error_number(), ENOENT);
  EXPECT_EQ(host.open_read("C:\\WORK\\NONE.TXT"), nullptr);
  EXPECT_EQ(host.error_number(), ENOENT);
}

TEST_F(PosixHostTest, RemoveFindsTheNameInAnyCase) {
  host.write_file(host.c_path("WORK/calre0.$$$"), "");
  EXPECT_TRUE(host.remove("C:\\WORK\\CALRE0.$$$"));
  EXPECT_FALSE(host.exists(host.c_path("WORK/calre0.$$$")));
  EXPECT_FALSE(host.remove("C:\\WORK\\CALRE0.$$$"));
  EXPECT_EQ(host.error_number(), ENOENT);
}

TEST_F(PosixHostTest, FileReadWriteRewindCloseAndIdentity) {
  std::unique_ptr<File> file = host.create("C:\\WORK\\A.TXT");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("abc", 3));
  // The file was created as "A.TXT" and is asked for as "a.txt": an identity belongs to the file,
  // not to the spelling used to reach it.
  EXPECT_EQ(file->identity(), host.regular_file_identity("a.txt"));
  EXPECT_TRUE(file->close());
  // Closing a closed file succeeds again, so a caller may close on more than one path.
  EXPECT_TRUE(file->close());

  file = host.open_read("a.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(*file), "abc");
  EXPECT_TRUE(file->rewind());
  EXPECT_EQ(read_all(*file), "abc");
  // Only regular files have an identity; for a directory the result is empty.
  EXPECT_EQ(host.regular_file_identity("C:\\WORK"), std::nullopt);
}

// A cut takes bytes away, never adds them: cut past the end (where a
// write that failed left the file short) it leaves the file as it is, not
// padded with zeros.
TEST_F(PosixHostTest, ACutNeverLengthensTheFile) {
  std::unique_ptr<File> file = host.create("C:\\WORK\\OUT.REP");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->created());
  ASSERT_TRUE(file->write("0123456789", 10));
  EXPECT_FALSE(file->cut(4096));
  EXPECT_EQ(host.read_file(host.c_path("WORK/OUT.REP")), "0123456789");
  // The cut must move the write position as well. After cut(4) the next byte lands at offset 4 and
  // gives "0123x"; written at the old offset 10 it would leave a gap of zeros.
  EXPECT_TRUE(file->cut(4));
  EXPECT_TRUE(file->write("x", 1));
  EXPECT_EQ(host.read_file(host.c_path("WORK/OUT.REP")), "0123x");
  EXPECT_TRUE(file->close());
  file = host.create("C:\\WORK\\OUT.REP");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->created());
}

// A regular file on another file system than the tree's (tmpfs), which
// the kernel copy refuses (EXDEV); -1 when there is none.
int open_elsewhere(const std::string& tree, const std::string& bytes) {
  // Two paths are on the same file system when their st_dev is equal; in that case, or when
  // /dev/shm cannot be examined, the caller skips its case.
  struct stat tree_status, shm_status;
  if (stat(tree.c_str(), &tree_status) != 0 || stat("/dev/shm", &shm_status) != 0 ||
      tree_status.st_dev == shm_status.st_dev)
    return -1;
  std::string name = "/dev/shm/calreg-append-XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  // The name goes at once while the open descriptor keeps the file alive, so nothing stays behind
  // in /dev/shm however the test ends.
  unlink(name.c_str());
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The rest of a source from its position on, after what the target
// holds: between regular files the kernel copies (past its step of 8 MiB
// here); from another file system and from a pipe, which it refuses, and
// from a file of no descriptor the bytes are read and written; into a
// file open only for reading nothing goes and the error is told.
TEST_F(PosixHostTest, AppendFromCopiesTheRestOfTheSourceAfterWhatTheTargetHolds) {
  // With five bytes read beforehand, 9,437,182 bytes remain to be copied. That is more than one
  // step of 8,388,608, so the copy has to go round again for the last 1,048,574.
  std::string large(9 * 1024 * 1024 + 3, '\0');
  // The pattern repeats every 23 bytes, which fits no power of two evenly, so a block that is
  // skipped or copied twice changes the letters and not just the length.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  // The length is given because the text holds a zero byte; taken as a plain C string it would end
  // after ten bytes. Neither that byte nor \xFF may stop or alter a copy.
  const std::string small("<section>\xFF\0</section>\n", 22);
  enum class Source { regular, elsewhere, pipe, memory };
  struct Case {
    Source source;
    const std::string* bytes;
    bool read_only_target;
  };
  const Case cases[] = {{Source::regular, &large, false},
                        {Source::regular, &small, false},
                        {Source::elsewhere, &large, false},
                        {Source::pipe, &small, false},
                        {Source::memory, &large, false},
                        {Source::regular, &small, true},
                        {Source::pipe, &small, true}};
  int number = 0;
  for (const Case& c : cases) {
    // The trace shows the number before it is raised, so trace 2 belongs to the files numbered 3.
    SCOPED_TRACE(number);
    const std::string name = "C:\\WORK\\T" + std::to_string(++number) + ".$$$";
    // Declared before source, so it is destroyed after the MemoryFile made from it.
    std::string memory_bytes = *c.bytes;
    std::unique_ptr<File> source;
    if (c.source == Source::regular) {
      source = host.create_new("C:\\WORK\\S" + std::to_string(number) + ".$$$");
      ASSERT_NE(source, nullptr);
      ASSERT_TRUE(source->write(c.bytes->data(), c.bytes->size()));
      ASSERT_TRUE(source->rewind());
    } else if (c.source == Source::elsewhere) {
      int fd = open_elsewhere(host.root(), *c.bytes);
      if (fd < 0) {
        std::cout << "no second file system: its case is skipped\n";
        continue;
      }
      source = std::make_unique<PosixFile>(fd, host);
    } else if (c.source == Source::pipe) {
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      // Nobody reads the pipe yet, so the bytes must fit into its buffer or this write would wait
      // for good; that is why the pipe cases use the small text. The write end is closed
      // afterwards, so the reader meets an end instead of waiting.
      ASSERT_EQ(::write(ends[1], c.bytes->data(), c.bytes->size()),
                static_cast<ssize_t>(c.bytes->size()));
      ::close(ends[1]);
      source = std::make_unique<PosixFile>(ends[0], host);
    } else {
      source = std::make_unique<testing::MemoryFile>(memory_bytes);
    }
    // Moves the source off its start: append_from() has to begin at the current position, and the
    // final comparison therefore leaves out the first five bytes.
    char first[5];
    ASSERT_EQ(source->read(first, sizeof first), 5);
    std::unique_ptr<File> target = host.create_new(name);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->write("head\n", 5));
    if (c.read_only_target) {
      ASSERT_TRUE(target->close());
      target = host.open_read(name);
      ASSERT_NE(target, nullptr);
      // Cleared first, so that the EBADF below can only come from the append and not from an
      // earlier call.
      host.set_error_number(0);
      EXPECT_FALSE(target->append_from(*source));
      EXPECT_EQ(host.error_number(), EBADF);
      EXPECT_EQ(host.read_file(host.c_path("WORK/T" + std::to_string(number) + ".$$$")), "head\n");
      continue;
    }
    ASSERT_TRUE(target->append_from(*source));
    char more;
    // The append must have used up the source, not just copied it from the side: its position now
    // stands at the end.
    EXPECT_EQ(source->read(&more, 1), 0);
    // Written after the append to show that the target's position moved along with the copied
    // bytes; otherwise "end" would overwrite part of them. The small text gives 5 + 17 + 3 = 25
    // bytes.
    ASSERT_TRUE(target->write("end", 3));
    ASSERT_TRUE(target->close());
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of nine megabytes.
    EXPECT_TRUE(host.read_file(host.c_path("WORK/T" + std::to_string(number) + ".$$$")) ==
                "head\n" + c.bytes->substr(5) + "end");
  }
}

TEST_F(PosixHostTest, FileOperationsStopAtAPendingBreak) {
  std::unique_ptr<File> output = host.create("C:\\WORK\\OUT.REP");
  ASSERT_NE(output, nullptr);
  std::unique_ptr<File> spool = host.create_new("C:\\WORK\\SPOOL.$$$");
  ASSERT_NE(spool, nullptr);
  ASSERT_TRUE(spool->write("spooled", 7));
  ASSERT_TRUE(spool->rewind());
  // Set by hand instead of by a signal. The files are opened and the spool is filled before this,
  // because those same calls throw once the flag is up.
  host.break_flag = true;
  char byte;
  EXPECT_THROW(output->read(&byte, 1), UserBreak);
  EXPECT_THROW(output->write("x", 1), UserBreak);
  EXPECT_THROW(output->append_from(*spool), UserBreak);
  EXPECT_THROW(host.open_read("C:\\WORK\\OUT.REP"), UserBreak);
  // The write of the exit path goes through while the break is still pending, which lets a program
  // that is ending finish its output.
  EXPECT_TRUE(output->write_at_exit("y", 1));
  host.acknowledge_break();
  EXPECT_FALSE(host.break_flag);
  EXPECT_TRUE(output->close());
  // Just the one byte: the "x" and the spooled text were stopped before anything reached the file.
  EXPECT_EQ(host.read_file(host.c_path("WORK/OUT.REP")), "y");
}

class SearchTest : public PosixHostTest {
 protected:
  // One entry for each rule of a search: names in lower case, a pair that is one DOS name, a
  // hidden file, a name with a backslash in it, a directory, a FIFO, a dead link and a link to a
  // regular file.
  void SetUp() override {
    host.write_file(work("BATCH7.TXT"), "7");
    host.write_file(work("b8.txt"), "8");
    host.write_file(work("a.txt"), "lower");
    host.write_file(work("A.txt"), "mixed");
    host.write_file(work(".hidden.txt"), "");
    host.write_file(work("notes.doc"), "");
    host.write_file(work("x\\y.txt"), "");
    host.make_directory(work("sub.txt"));
    ASSERT_EQ(mkfifo(work("pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere", work("dead.txt").c_str()), 0);
    ASSERT_EQ(symlink("BATCH7.TXT", work("link.txt").c_str()), 0);
  }
  std::string work(const std::string& name) { return host.c_path("WORK/" + name); }
};

// Names come in upper case and byte order, and "A.txt" and "a.txt" are delivered as one. The
// hidden file, directory, FIFO and dead link are left out, while a link to a regular file counts
// as a file. A backslash separates DOS directories, so "x\\y.txt" cannot be named; it keeps its
// host spelling and sorts last, as lower case follows upper case.
TEST_F(SearchTest, PlainFilesInOrderOnceEach) {
  EXPECT_EQ(search_names(host, "C:\\WORK\\*.TXT", SearchAttributes::plain_files),
            (std::vector<std::string>{"A.TXT", "B8.TXT", "BATCH7.TXT", "LINK.TXT",
                                      "!x\\y.txt"}));
  EXPECT_EQ(search_names(host, "*.*", SearchAttributes::plain_files),
            (std::vector<std::string>{"A.TXT", "B8.TXT", "BATCH7.TXT", "LINK.TXT",
                                      "NOTES.DOC", "!x\\y.txt"}));
}

TEST_F(SearchTest, DirectoriesOnlyWhenAsked) {
  SearchRecord record;
  std::vector<std::string> names;
  ASSERT_TRUE(host.find_first("C:\\WORK\\S*.TXT",
                              SearchAttributes::files_and_directories, record));
  EXPECT_EQ(record.current.name, "SUB.TXT");
  EXPECT_TRUE(record.current.is_directory);
  EXPECT_FALSE(host.find_next(record));
  EXPECT_FALSE(host.find_first("C:\\WORK\\S*.TXT", SearchAttributes::plain_files,
                               record));
  EXPECT_EQ(host.error_number(), ENOENT);
}

// Search and resolver must choose the same one of two spellings, or a program would list one file
// and read the other. The identity ties the delivered entry to the file that open_read() returns.
TEST_F(SearchTest, DuplicateDeliversTheFileTheResolverOpens) {
  SearchRecord record;
  ASSERT_TRUE(host.find_first("A.TXT", SearchAttributes::plain_files, record));
  EXPECT_EQ(record.current.name, "A.TXT");
  EXPECT_EQ(record.current.identity, host.regular_file_identity("A.TXT"));
  std::unique_ptr<File> file = host.open_read("A.TXT");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(*file), "mixed");  // "A.txt" sorts before "a.txt"
}

// The matches are fixed when the search starts: BATCH7.TXT is delivered after its removal, and
// BZ.TXT, made later, is not. A second search in a record of its own does not disturb the first. A
// caller must therefore expect that a delivered name may no longer open.
TEST_F(SearchTest, SnapshotSurvivesFileOperations) {
  SearchRecord record;
  ASSERT_TRUE(host.find_first("C:\\WORK\\B*.TXT", SearchAttributes::plain_files,
                              record));
  EXPECT_EQ(record.current.name, "B8.TXT");
  ASSERT_TRUE(host.remove("C:\\WORK\\BATCH7.TXT"));
  ASSERT_NE(host.create("C:\\WORK\\BZ.TXT"), nullptr);
  SearchRecord other;
  ASSERT_TRUE(host.find_first("*.DOC", SearchAttributes::plain_files, other));
  ASSERT_TRUE(host.find_next(record));
  EXPECT_EQ(record.current.name, "BATCH7.TXT");
  EXPECT_FALSE(host.find_next(record));
  EXPECT_EQ(host.error_number(), ENOENT);
}

TEST_F(SearchTest, NoMatchOrNoDirectoryFails) {
  SearchRecord record;
  EXPECT_FALSE(host.find_first("*.XYZ", SearchAttributes::plain_files, record));
  EXPECT_EQ(host.error_number(), ENOENT);
  EXPECT_FALSE(host.find_first("C:\\NODIR\\*.*", SearchAttributes::plain_files,
                               record));
  EXPECT_FALSE(host.find_first("E:\\*.*", SearchAttributes::plain_files, record));
  // A failed search leaves no entries of an earlier one in the record.
  EXPECT_TRUE(record.entries.empty());
}

TEST_F(SearchTest, OtherDriveRoot) {
  host.write_file(host.d_path("data/r1.txt"), "");
  host.write_file(host.d_path("top.txt"), "");
  // Without a backslash after the drive the pattern applies to the current directory of D:, here
  // its top. "*.*" also takes names that have no dot, such as DATA.
  EXPECT_EQ(search_names(host, "D:*.*", SearchAttributes::files_and_directories),
            (std::vector<std::string>{"DATA", "TOP.TXT"}));
  EXPECT_EQ(search_names(host, "d:\\DATA\\*.txt", SearchAttributes::plain_files),
            (std::vector<std::string>{"R1.TXT"}));
}

TEST(CountryFromFormats, DateOrderClockAndSeparator) {
  struct Case {
    const char* date_format;
    const char* time_format;
    // 0 is month first, 1 day first, 2 year first. A format with none of these fields, such as
    // "%A" or an empty one, gives 0.
    int date_order;
    // The single character between hour and minute, such as 'h' in "%Hh%M". It is 0 when nothing
    // stands there, or when the text between them is longer than one byte.
    char separator;
    // 1 for the 24-hour clock, 0 for the 12-hour one.
    int time_format_24;
  };
  const Case cases[] = {
      {"%m/%d/%y", "%H:%M:%S", 0, ':', 1},  // the C locale
      {"%d.%m.%Y", "%H.%M.%S", 1, '.', 1},
      {"%Y-%m-%d", "%T", 2, ':', 1},
      {"%D", "%r", 0, ':', 0},
      {"%F", "%I:%M:%S %p", 2, ':', 0},
      {"%e/%m/%Y", "%k:%M", 1, ':', 1},
      {"%d/%m/%Y", "%R", 1, ':', 1},
      {"%Ey-%m-%d", "%l.%M %p", 2, '.', 0},
      {"%A", "%Hh%M", 0, 'h', 1},
      {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "%H\xe6\x99\x82%M", 2, 0, 1},
      {"%y%m%d", "%H%M%S", 2, 0, 1},
      {"", "%p %I", 0, 0, 0},
      {"%%d %m %d %y", "%%H%I:%M", 0, ':', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date_format) + " | " + c.time_format);
    CountryQuery query = country_from_formats(c.date_format, c.time_format);
    EXPECT_TRUE(query.ok);
    EXPECT_EQ(query.date_order, c.date_order);
    EXPECT_EQ(query.time_separator, c.separator);
    EXPECT_EQ(query.time_format, c.time_format_24);
  }
}

TEST(BreakChecking, RecordsBreakSignalsAndKeepsIgnoredOnes) {
  struct sigaction original_hup, original_int, now;
  sigaction(SIGHUP, nullptr, &original_hup);
  sigaction(SIGINT, nullptr, &original_int);
  // Stands for a program started with hangups ignored; the host must not put its own handler over
  // that choice.
  signal(SIGHUP, SIG_IGN);

  PosixHost host;
  host.start_break_checking();
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, original_int.sa_handler);
  // Without SA_RESTART a waiting system call returns with EINTR after the handler instead of being
  // resumed, which gives the host the chance to notice the break.
  EXPECT_EQ(now.sa_flags & SA_RESTART, 0);

  EXPECT_FALSE(host.break_pending());
  // The default action of SIGTERM would end the test program, so this relies on
  // start_break_checking() above. raise() returns after the handler has run, so the flag can be
  // checked at once.
  raise(SIGTERM);
  EXPECT_TRUE(host.break_pending());
  EXPECT_THROW(host.check_break(), UserBreak);
  host.acknowledge_break();
  EXPECT_FALSE(host.break_pending());

  host.restore_break_checking();
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, original_int.sa_handler);
  // The test changed SIGHUP itself, so it puts the first handler back itself; the host is only
  // asked to restore what it replaced.
  sigaction(SIGHUP, &original_hup, nullptr);
}

}  // namespace
}  // namespace calreg
