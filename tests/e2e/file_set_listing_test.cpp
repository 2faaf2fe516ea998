// The file set as a user sees it: vdxrts /fn lists the files that the input
// specifications select, with their per-specification lines, under /s and
// /s:n, /x and /xn, and the /a attribute filters; and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxrts;

// Runs vdxrts /fn on a small scratch tree and compares its whole standard output, so sort order,
// blank lines, counts and the spelling of names are all fixed by these tests. SetUp builds the
// tree anew for each test, List runs the program inside it, and the test checks text and exit
// status. A file added to the tree can change the expected text of several tests.
class FileSetListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.txt", "a");
    dir_.Write("b.txt", "b");
    dir_.Write("c.bak", "c");
    dir_.Write(".hidden.txt", "h");
    dir_.Write("readme", "r");
    // Parents come first, since mkdir makes one level only.
    Mkdir("sub");
    dir_.Write("sub/d.txt", "d");
    Mkdir("sub/deep");
    dir_.Write("sub/deep/e.txt", "e");
    Mkdir("old");
    dir_.Write("old/f.txt", "f");
    Mkdir(".git");
    dir_.Write(".git/g.txt", "g");
  }
  // ASSERT_EQ needs a function returning void; when it fails it leaves this helper, not SetUp.
  void Mkdir(const std::string& rel) { ASSERT_EQ(mkdir((dir_ / rel).c_str(), 0755), 0); }

  test::ProgramResult List(std::vector<std::string> args) {
    // /nologo keeps the logo out of the text that is compared whole.
    args.insert(args.begin(), {"/nologo", "/fn"});
    ProgramOptions options;
    options.directory = dir_.path();
    return RunProgram(Vdxrts(), args, options);
  }
  ScratchDirectory dir_;
};

// One specification without a match does not fail the run while another finds files.
TEST_F(FileSetListingTest, ListsEachSpecificationWithItsCount) {
  auto r = List({"*.txt", "nothing.*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n"
            "a.txt\nb.txt\n"
            "found 2 file(s) for *.txt\n\n"
            "no files found for nothing.*\n\n");
}

TEST_F(FileSetListingTest, NothingFoundEndsWithStatus1) {
  auto r = List({"*.none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nno files found for *.none\n\n");
}

TEST_F(FileSetListingTest, SubdirectoryDepth) {
  // Each /s form holds for the specifications after it until the next one. sub/deep/e.txt lies two
  // levels down, so /s:1 stops short of it: 2, 4, then 5 files.
  auto r = List({"/s:0", "*.txt", "/s:1", "*.txt", "/s", "*.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n"
            "a.txt\nb.txt\n"
            "found 2 file(s) for *.txt\n\n"
            "a.txt\nb.txt\nold/f.txt\nsub/d.txt\n"
            "found 4 file(s) for *.txt\n\n"
            "a.txt\nb.txt\nold/f.txt\nsub/d.txt\nsub/deep/e.txt\n"
            "found 5 file(s) for *.txt\n\n");
}

TEST_F(FileSetListingTest, WildcardDirectoryAndNameWithoutExtension) {
  // The wildcard directory stands for exactly one level: a.txt is above it, sub/deep/e.txt below
  // it, and the hidden .git is not matched.
  auto r = List({"*/*.txt", "readme.*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n"
            "old/f.txt\nsub/d.txt\n"
            "found 2 file(s) for */*.txt\n\n"
            "readme\n"
            "found 1 file(s) for readme.*\n\n");
}

TEST_F(FileSetListingTest, ExcludesAndTheirReset) {
  // Without /xn the first exclude would still drop every .txt file. /s outlives the reset, and
  // /x:old/ takes old/f.txt from the five, leaving 4.
  auto r = List({"/s", "/x:*.txt", "*.*", "/xn", "/x:old/", "*.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n"
            "c.bak\nreadme\n"
            "found 2 file(s) for *.*\n\n"
            "a.txt\nb.txt\nsub/d.txt\nsub/deep/e.txt\n"
            "found 4 file(s) for *.txt\n\n");
}

TEST_F(FileSetListingTest, AttributeFilters) {
  ASSERT_EQ(chmod((dir_ / "b.txt").c_str(), 0444), 0);
  auto all = List({"/a", "*.txt"});
  EXPECT_EQ(all.out, "\n.hidden.txt\na.txt\nb.txt\nfound 3 file(s) for *.txt\n\n");
  auto read_only = List({"/a:!r", "*.txt"});
  EXPECT_EQ(read_only.out, "\nb.txt\nfound 1 file(s) for *.txt\n\n");
  // .hidden.txt is not listed here: only the bare /a above brings hidden files in.
  auto writable = List({"/a:-r", "*.txt"});
  EXPECT_EQ(writable.out, "\na.txt\nfound 1 file(s) for *.txt\n\n");
  // Hidden directories are entered only when hidden files are listed too.
  auto deep = List({"/s", "/a", "g.txt"});
  EXPECT_EQ(deep.out, "\n.git/g.txt\nfound 1 file(s) for g.txt\n\n");
  auto skipped = List({"/s", "g.txt"});
  EXPECT_EQ(skipped.out, "\nno files found for g.txt\n\n");
  EXPECT_EQ(skipped.status, 1);
}

TEST_F(FileSetListingTest, UserDriveAndAbsolutePathsAreShownAsGiven) {
  auto r = List({"c:" + dir_.path() + "/a.*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nc:" + dir_.path() + "/a.txt\nfound 1 file(s) for c:" + dir_.path() +
                       "/a.*\n\n");
  // The d: specification finds nothing, although *.txt alone would match here.
  auto other_drive = List({"d:*.txt"});
  EXPECT_EQ(other_drive.status, 1);
  EXPECT_EQ(other_drive.out, "\nno files found for d:*.txt\n\n");
}

// Names without wildcards: one found as typed, others only with case
// folded (from the one listing kept for their directory, also in a
// subdirectory), a directory's name and a missing name.
TEST_F(FileSetListingTest, LiteralNamesAreFoundAsTypedOrWithCaseFolded) {
  // The listing shows the name as stored, the count line the name as typed: A.TXT gives a.txt.
  auto r = List({"b.txt", "A.TXT", "sub/D.txt", "sub", "B.Txt", "none.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n"
            "b.txt\nfound 1 file(s) for b.txt\n\n"
            "a.txt\nfound 1 file(s) for A.TXT\n\n"
            "sub/d.txt\nfound 1 file(s) for sub/D.txt\n\n"
            "no files found for sub\n\n"
            "b.txt\nfound 1 file(s) for B.Txt\n\n"
            "no files found for none.txt\n\n");
}

}  // namespace
}  // namespace vdx
