// End-to-end runs of search programs through vdxrts, packed with vdxpack,
// over scratch directory trees: batch replacements with backups, show-only
// and dry-run transcripts, exit statuses and #exit_code, "no input files",
// a program that edits another window, and programs that match empty text
// or run an eof section that would otherwise never end.
#include <gtest/gtest.h>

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

// Runs are killed after a while, so a program that loops fails the test
// (status 124).
class RunProgramTest : public test::PackedProgramTest {};

TEST_F(RunProgramTest, BatchModeReplacesInEveryFileAndKeepsBackups) {
  Pack("'colour' word = 'color';");
  dir_.Write("a.txt", "the colour of colours\nbright colour\n");
  dir_.Write("b.txt", "no match here\n");
  ProgramResult r = Run({"*.txt", "/p:b"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("a.txt"), "the color of colours\nbright color\n");
  EXPECT_EQ(Read("a.txt.bak"), "the colour of colours\nbright colour\n");
  EXPECT_EQ(Read("b.txt"), "no match here\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "b.txt.bak"));  // unchanged files are not written
}

TEST_F(RunProgramTest, BackupExtensionAndNoBackup) {
  Pack("'a' = 'b';");
  dir_.Write("x.txt", "aaa");
  ProgramResult r = Run({"x.txt", "/p:b", "/b:old"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("x.txt"), "bbb");
  EXPECT_EQ(Read("x.txt.old"), "aaa");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "x.txt.bak"));

  dir_.Write("y.txt", "aaa");
  r = Run({"y.txt", "/p:b", "/bn"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("y.txt"), "bbb");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "y.txt.bak"));
}

TEST_F(RunProgramTest, ShowOnlyTranscriptListsMatchesInContext) {
  Pack("'cat' word;");
  dir_.Write("pets.txt", "a cat and a dog\nconcatenate\none more cat\n");
  ProgramResult r = Run({"pets.txt", "/p:-c"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("file: pets.txt, line: 1, offset: 0x2 = 2\na cat and a dog\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("file: pets.txt, line: 3, offset: 0x25 = 37\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("offset: 0x13"), std::string::npos) << r.out;  // not inside concatenate
  EXPECT_NE(r.out.find("found 2 match(es)"), std::string::npos) << r.out;
  EXPECT_EQ(Read("pets.txt"), "a cat and a dog\nconcatenate\none more cat\n");
}

TEST_F(RunProgramTest, DryRunShowsWhatWouldBeReplaced) {
  Pack("'old' = 'new';");
  dir_.Write("f.txt", "an old song\n");
  ProgramResult r = Run({"f.txt", "/p:-c", "/p:-er"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("would be replaced by:\nan new song\n"), std::string::npos) << r.out;
  EXPECT_EQ(Read("f.txt"), "an old song\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "f.txt.bak"));
}

TEST_F(RunProgramTest, ConfirmedReplacementsFollowTheKeys) {
  Pack("'x' = 'y';");
  dir_.Write("k.txt", "x1 x2 x3\n");
  // yes, no, yes; then the statistics and the write dialog are answered yes.
  ProgramResult r = Run({"k.txt"}, "ynyyy");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("k.txt"), "y1 x2 y3\n") << r.out;
}

TEST_F(RunProgramTest, ClosedInputQuitsWithoutWriting) {
  Pack("'x' = 'y';");
  dir_.Write("k.txt", "x1 x2\n");
  ProgramResult r = Run({"k.txt"}, "");
  EXPECT_EQ(Read("k.txt"), "x1 x2\n") << r.out;
}

TEST_F(RunProgramTest, ExitStatusesAndExitCode) {
  Pack("'a' = 'b';");
  ProgramResult none = Run({"nothing*.txt", "/p:b"});
  EXPECT_EQ(none.status, 1) << none.out;

  Pack("'a' > $x; (#exit_code = 7);");
  dir_.Write("e.txt", "abc");
  ProgramResult set = Run({"e.txt", "/p:b"});
  EXPECT_EQ(set.status, 7) << set.out;
}

TEST_F(RunProgramTest, SearchWithoutInputFilesSaysNoInputFiles) {
  Pack("(display = 'start' + nl); 'a';");
  ProgramResult r = Run({"/p:-c"});
  EXPECT_NE(r.out.find("start\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no input files\n"), std::string::npos) << r.out;
}

TEST_F(RunProgramTest, ProgramEditsASecondFileThroughItsWindow) {
  // Every word "TODO" of the input file is copied into notes.txt by
  // switching to its window, appending at its end and switching back.
  dir_.Write("notes.txt", "notes:");
  Pack(
      "(#w = #open('notes.txt', 'w')); begin: "
      "'TODO ' + *(letters + ' ') > $t :false skip; "
      ":<window #w>; :<++>; '' = ' ' + $t; :<window 0>; skip:;");
  dir_.Write("src.txt", "x TODO fix y\nTODO test\n");
  ProgramResult r = Run({"src.txt", "/p:b"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("src.txt"), "x TODO fix y\nTODO test\n");
  EXPECT_EQ(Read("notes.txt"), "notes: fix y test") << r.out;
}

TEST_F(RunProgramTest, EmptyMatchesAndEofSectionEnd) {
  Pack("'' = '.';");
  dir_.Write("d.txt", "ab");
  ProgramResult r = Run({"d.txt", "/p:b", "/bn"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("d.txt"), ".a.b.");

  // The eof section changes nothing: it runs once and the run ends.
  Pack("'a' = 'A'; :end; eof: (#n = #n + 1); (display = $num(#n) + ' at end' + nl);");
  dir_.Write("e.txt", "banana");
  r = Run({"e.txt", "/p:-c", "/bn"});  // batch mode would hide the display output
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("e.txt"), "bAnAnA");
  EXPECT_NE(r.out.find("1 at end\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("2 at end"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vdx
