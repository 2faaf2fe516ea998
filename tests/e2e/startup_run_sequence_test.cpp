// The run sequence with a search program: compilation errors, a run without
// input files, the closing counts and #exit_code as the exit status.
// Programs are packed with the built vdxpack; vdxrts runs with output to a
// pipe (the stream back end) and keys from a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/program_image.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxpack;
using test::Vdxrts;

// Same image as vdxpack writes, for sources vdxpack itself refuses to pack.
std::string RawProgramFile(const std::string& payload) { return test::Scramble(test::PlainImage(payload)); }

class RunSequenceTest : public ::testing::Test {
 protected:
  // Packs source as name in the scratch directory; fails the test if vdxpack refuses.
  void PackProgram(const std::string& name, const std::string& source) {
    auto packed = RunProgram(Vdxpack(), {dir_.Write(name + ".src", source), "-o", dir_ / name});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  }
  test::ProgramResult Run(const std::vector<std::string>& args, const std::string& keys = "") {
    ProgramOptions options;
    options.directory = dir_.path();
    options.input = keys;
    return RunProgram(Vdxrts(), args, options);
  }
  ScratchDirectory dir_;
};

TEST_F(RunSequenceTest, ProgramWithErrorsEndsWithStatus2) {
  dir_.Write("bad.vdp", RawProgramFile("'abc"));
  auto result = Run({"/nologo", "/f:bad.vdp", "*.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.out.find("1 error(s) in search program\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("found"), std::string::npos) << result.out;  // no statistics
}

TEST_F(RunSequenceTest, QuotedProgramIsUnquotedBeforeCompiling) {
  dir_.Write("q.vdp", RawProgramFile("\"(#exit_code = 5);\""));
  auto result = Run({"/nologo", "/f:q.vdp"});
  EXPECT_EQ(result.status, 5) << result.out;
}

TEST_F(RunSequenceTest, ExitCodeOfTheProgram) {
  struct Case {
    const char* value;
    int status;
  };
  // Bit 15 is cleared; the shell sees the low 8 bits.
  const Case cases[] = {{"7", 7}, {"256", 0}, {"-1", 255}, {"32768 + 3", 3}, {"0", 0}};
  for (const Case& c : cases) {
    PackProgram("exit.vdp", std::string("(#exit_code = ") + c.value + ");");
    auto result = Run({"/nologo", "/f:exit.vdp"});
    EXPECT_EQ(result.status, c.status) << c.value << "\n" << result.out;
    EXPECT_EQ(result.out, "\n") << c.value;
  }
}

TEST_F(RunSequenceTest, NoInputFilesRunsTheProgramOnceAndEndsWith1) {
  // The driver runs the program once without a file; no file was found.
  PackProgram("once.vdp", "'x';");
  auto result = Run({"/nologo", "/f:once.vdp"});
  EXPECT_EQ(result.status, 1) << result.out;
}

TEST_F(RunSequenceTest, BatchRunLogsTheClosingCounts) {
  dir_.Write("a.txt", "one x here\n");
  dir_.Write("b.txt", "nothing\n");
  PackProgram("xy.vdp", "'x' = 'y';");
  auto result = Run({"/nologo", "/f:xy.vdp", "/p:b", "/l:run.log", "/bn", "*.txt"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "\n");  // batch mode shows nothing
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "one y here\n");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "b.txt"), "nothing\n");
  std::string log = ScratchDirectory::Read(dir_ / "run.log");
  const std::string tail = "found 2 file(s) for *.txt\n\nfound matches in 1 file(s)\nmodified 1 file(s)\n";
  ASSERT_GE(log.size(), tail.size()) << log;
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST_F(RunSequenceTest, NothingFoundWithAProgram) {
  PackProgram("xy.vdp", "'x' = 'y';");
  auto result = Run({"/nologo", "/f:xy.vdp", "*.none"});
  EXPECT_EQ(result.out, "\nno files found for *.none\n\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace vdx
