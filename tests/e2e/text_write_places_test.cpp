// Writes stay where the file was found: a directory swapped for a link to
// another directory during the walk, or while a file of it waits to be
// written, sends nothing there (no text, backup or temporary file). The
// swap is made by the run's own program through #system at the chosen
// moment. A file another program holds locked is refused as changed; the
// program's own second window on a file is refused as written by this run.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/packed_program_test.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

class TextWritePlacesTest : public test::PackedProgramTest {};

// The other program swaps tree/sub2 for a link to private/ once, at the
// first file the run edits. When that file is in sub1, the walk then
// finds a link where sub2 was and does not enter it; when it is
// sub2/b.txt itself (confirmed at the prompt after the swap), its text, the
// backup and the temporary file all go to the directory where b.txt was
// found, now named sub2.away.
TEST_F(TextWritePlacesTest, DirectorySwappedForALinkReceivesNothing) {
  struct Case {
    const char* what;
    bool with_sub1;
    std::vector<std::string> args;
    std::string keys;
    std::string away;  // what sub2.away/b.txt holds afterwards
  };
  const Case cases[] = {
      {"during the walk", true, {"/p:b", "/s", "tree/*.txt"}, "", "old\n"},
      {"at the write prompt", false, {"/p:-c:+cw", "/s", "tree/*.txt"}, "y", "new\n"},
  };
  for (const Case& c : cases) {
    (void)std::system(("rm -rf '" + dir_.path() + "'/tree '" + dir_.path() + "'/private '" +
                       dir_.path() + "'/done").c_str());
    MakeDirectory("private", 0700);
    dir_.Write("private/b.txt", "old\n");
    MakeDirectory("tree");
    if (c.with_sub1) {
      MakeDirectory("tree/sub1");
      dir_.Write("tree/sub1/a.txt", "old\n");
    }
    MakeDirectory("tree/sub2");
    dir_.Write("tree/sub2/b.txt", "old\n");
    Pack("(#rc = #system('test -e done || { mv tree/sub2 tree/sub2.away && "
         "ln -s ../private tree/sub2 && touch done; }'));\n"
         "'old' = 'new';\n");
    ProgramResult r = Run(c.args, c.keys);
    EXPECT_EQ(r.status, 0) << c.what << r.out;
    EXPECT_TRUE(ScratchDirectory::Exists(dir_ / "done")) << c.what;
    EXPECT_EQ(Read("private/b.txt"), "old\n") << c.what << r.out;
    EXPECT_EQ(ScratchDirectory::List(dir_ / "private"), std::vector<std::string>{"b.txt"})
        << c.what;
    EXPECT_EQ(Read("tree/sub2.away/b.txt"), c.away) << c.what << r.out;
    if (c.with_sub1) {
      EXPECT_EQ(Read("tree/sub1/a.txt"), "new\n") << c.what;
    }
  }
}

// A file that another program holds under a whole-file lock while the run
// would put its text in place is refused as changed by it: the file is
// left as it is and the edited text is kept.
TEST_F(TextWritePlacesTest, LockedFileIsRefusedAsChangedByAnotherProgram) {
  dir_.Write("a.txt", "old\n");
  Pack("'old' = 'new';\n");
  int fd = ::open((dir_ / "a.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ProgramResult r = Run({"/p:b", "a.txt"});
  ::close(fd);
  EXPECT_NE(r.out.find("access error on file: a.txt\n"
                       "  the file was changed by another program during the run and is left "
                       "as it is;\n  the edited text is kept in "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Read("a.txt"), "old\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "a.txt.bak"));
}

// Two windows of the program on one file: the first to close is written;
// the second keeps its text, and the report says this run wrote the file.
TEST_F(TextWritePlacesTest, SecondWindowOnAFileIsRefusedAsWrittenByThisRun) {
  dir_.Write("s.txt", "one two\n");
  dir_.Write("m.txt", "m\n");
  Pack("(#a = #open('s.txt', 'w')); (#b = #open('s.txt', 'w'));\n"
       ":<window #a>; 'one' = 'ONE'; :<window #b>; 'one' = 'uno'; :<window 0>; :stop;\n");
  ProgramResult r = Run({"/p:-c", "m.txt"});
  EXPECT_EQ(Read("s.txt"), "ONE two\n");
  EXPECT_EQ(Read("s.txt.bak"), "one two\n");
  const std::string report =
      "access error on file: s.txt\n"
      "  this run already wrote the file, from another window on it, and leaves it as it is;\n"
      "  the edited text is kept in ";
  size_t at = r.out.find(report);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string kept = r.out.substr(at + report.size());
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_EQ(Read(kept), "uno two\n");
  EXPECT_EQ(r.out.find("changed by another program"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vdx
