// Races with other programs during a run, made by the run's own program
// through #system: a file changed, replaced, rewritten, removed or written
// by a second run while the run holds it is not written, the report says
// why (in the log too) and names the file that keeps the edited text; a FIFO or a link put in the
// place of a listed file is refused without waiting, and the run goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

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

class TextWriteRacesTest : public test::PackedProgramTest {
 protected:
  TextWriteRacesTest() { leading_args_.push_back("/p:b"); }

  // Names in the scratch directory that begin with "~vx".
  std::vector<std::string> RunFiles() {
    std::vector<std::string> names;
    std::string listing = RunProgram("/bin/ls", {"-a", dir_.path()}).out;
    for (size_t at = 0; at < listing.size();) {
      size_t end = listing.find('\n', at);
      std::string name = listing.substr(at, end - at);
      if (name.rfind("~vx", 0) == 0) names.push_back(name);
      at = end == std::string::npos ? listing.size() : end + 1;
    }
    return names;
  }
};

// The other program acts once, before the run's replacement; the file's
// time is set back first, so that a rewrite of the same size is seen by
// its time even on a file system with coarse times.
TEST_F(TextWriteRacesTest, FileChangedDuringTheRunIsNotWritten) {
  const std::string vdxrts = test::Vdxrts();
  struct Case {
    const char* what;
    std::string command;
    bool file_left;  // the file is still there afterwards
    std::string left;
  };
  const Case cases[] = {
      {"grown", "echo more >> a.txt", true, "an old line\nmore\n"},
      {"replaced", "echo other > b.tmp && mv b.tmp a.txt", true, "other\n"},
      {"rewritten in place, same size", "echo an OLD line > a.txt", true, "an OLD line\n"},
      {"rewritten with its time set back",
       "echo an OLD line > a.txt && touch -d @946684800 a.txt", true, "an OLD line\n"},
      {"removed", "rm a.txt", false, ""},
      {"written by a second run",
       vdxrts + " /nologo /f:q.vdx /p:b /bn a.txt >/dev/null", true, "an odd line\n"},
  };
  Pack("'old' = 'odd';\n", "q.vdx");
  for (const Case& c : cases) {
    dir_.Write("a.txt", "an old line\n");
    struct utimbuf past = {946684800, 946684800};  // 2000-01-01
    ASSERT_EQ(::utime((dir_ / "a.txt").c_str(), &past), 0);
    (void)std::remove((dir_ / "done").c_str());
    Pack("(#rc = #system('test -e done || { " + c.command + "; touch done; }'));\n"
         "'old' = 'new';\n");
    ProgramResult r = Run({"a.txt", "/l:run.log"});
    std::string where = std::string(c.what) + "\n" + r.out;
    EXPECT_EQ(r.status, 4) << where;  // the file could not be written
    // On a line of its own, not after the file name the run showed.
    const std::string reason =
        "\naccess error on file: a.txt\n"
        "  the file was changed by another program during the run and is left as it is;\n"
        "  the edited text is kept in ";
    size_t at = r.out.find(reason);
    ASSERT_NE(at, std::string::npos) << where;
    std::string kept = r.out.substr(at + reason.size());
    kept = kept.substr(0, kept.find('\n'));
    EXPECT_EQ(ScratchDirectory::Read(dir_ / kept), "an new line\n") << where;
    EXPECT_EQ(RunFiles(), std::vector<std::string>{kept}) << where;
    // The log tells that the file it says is being written was not.
    const std::string log = ScratchDirectory::Read(dir_ / "run.log");
    EXPECT_NE(log.find("writing changes to file a.txt\n"), std::string::npos) << log;
    EXPECT_NE(log.find(reason + kept + "\n"), std::string::npos) << log;
    EXPECT_NE(r.err.find("vdxrts: access error on file: a.txt\n"
                         "vdxrts: the file was changed by another program during the run and is "
                         "left as it is; the edited text is kept in " + kept + "\n"),
              std::string::npos)
        << where << r.err;
    EXPECT_EQ(ScratchDirectory::Exists(dir_ / "a.txt"), c.file_left) << where;
    if (c.file_left) {
      EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), c.left) << where;
    }
    EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "a.txt.bak")) << where;
    (void)std::remove((dir_ / kept).c_str());
  }
}

// b.txt is listed as a file (the listing's kind and number, no status
// call), then, while a.txt is edited, made a FIFO, whose open would wait
// for a writer for ever, or a link of the user's own to c.txt. The FIFO is
// refused at once when b.txt is opened; the link is followed there by the
// owner rule, and c.txt, reached again, is left out: it is edited once.
TEST_F(TextWriteRacesTest, FifoOrLinkPutInPlaceOfAListedFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* what;
    const char* swap;
    bool (*kind)(mode_t);
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"fifo", "rm b.txt; mkfifo b.txt", [](mode_t m) { return S_ISFIFO(m); }, 4,
       "access error on file: b.txt\n"},
      {"link", "rm b.txt; ln -s c.txt b.txt", [](mode_t m) { return S_ISLNK(m); }, 0,
       "c.txt is the same file as b.txt; done once\n"},
  };
  for (const Case& c : cases) {
    (void)std::remove((dir_ / "b.txt").c_str());
    (void)std::remove((dir_ / "done").c_str());
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir_.Write(name, "an old line\n");
    Pack(std::string("(#rc = #system('test -e done || { ") + c.swap + "; touch done; }'));\n"
         "'line' = 'line!';\n");
    ProgramResult r = Run({"*.txt"});
    // 124 would be a run that hung.
    EXPECT_EQ(r.status, c.status) << c.what << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.what << r.out;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "an old line!\n") << c.what;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "c.txt"), "an old line!\n") << c.what;
    struct stat st;
    ASSERT_EQ(::lstat((dir_ / "b.txt").c_str(), &st), 0);
    EXPECT_TRUE(c.kind(st.st_mode)) << c.what;
    EXPECT_TRUE(RunFiles().empty()) << c.what;
  }
}

}  // namespace
}  // namespace vdx
