// End-to-end runs of programs that use variables and built-in functions:
// $input answered from piped keys, a string variable's first value from the
// environment, `display` on the screen and in the log as the output options
// say, #system with its exit status, and a failing function stopping the
// program for the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

class ValuesBuiltinsTest : public ::testing::Test {
 protected:
  void Pack(const std::string& source) {
    ProgramResult packed =
        RunProgram(test::Vdxpack(), {dir_.Write("p.src", source), "-o", dir_ / "p.vdx"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  }

  ProgramResult Run(std::vector<std::string> args, const std::string& keys = "",
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
    args.insert(args.begin(), {"/f:p.vdx", "/nologo"});
    ProgramOptions options;
    options.directory = dir_.path();
    options.input = keys;
    options.environment = std::move(environment);
    return RunProgram(test::Vdxrts(), args, options);
  }

  ScratchDirectory dir_;
};

TEST_F(ValuesBuiltinsTest, InputFromKeysAndEnvironmentDefault) {
  dir_.Write("a.txt", "text\n");
  Pack(
      "($name = $input('name? '));\n"
      "(display = '\\nhello ' + $name + ' from ' + $vdx_e2e_place + '\\n');\n"
      "(#exit_code = #len($name));\n"
      ":stop;\n");
  ProgramResult r = Run({"a.txt", "/p:-c"}, "Ann\r", {{"VDX_E2E_PLACE", "home"}});
  EXPECT_NE(r.out.find("name? Ann\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hello Ann from home\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 3);

  // Escape gives the empty string; an unset variable reads as empty (the
  // transcript drops trailing blanks).
  r = Run({"a.txt", "/p:-c"}, "Ann\x1b");
  EXPECT_NE(r.out.find("hello  from\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(ValuesBuiltinsTest, DisplayFollowsTheOutputOptions) {
  dir_.Write("a.txt", "text\n");
  Pack(
      "(display = 'both\\n');\n"
      "(#options('p:-so'));\n"
      "(display = 'log only\\n');\n"
      ":stop;\n");
  ProgramResult r = Run({"a.txt", "/p:-c", "/l:run.log"});
  EXPECT_NE(r.out.find("both\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("log only"), std::string::npos) << r.out;
  const std::string log = ScratchDirectory::Read(dir_ / "run.log");
  EXPECT_NE(log.find("both\n"), std::string::npos) << log;
  EXPECT_NE(log.find("log only\n"), std::string::npos) << log;
}

TEST_F(ValuesBuiltinsTest, SystemRunsTheShellAndGivesItsStatus) {
  dir_.Write("a.txt", "text\n");
  Pack(
      "(#rc = #system('echo made > made.txt; exit 4'));\n"
      "(#exit_code = #rc);\n"
      ":stop;\n");
  ProgramResult r = Run({"a.txt", "/p:-c"});
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "made.txt"), "made\n");
}

TEST_F(ValuesBuiltinsTest, FailingFunctionStopsTheProgramForTheFile) {
  dir_.Write("a.txt", "text\n");
  dir_.Write("b.txt", "text\n");
  Pack(
      "(display = 'start ' + $file(0) + '\\n');\n"
      "(#window(0));\n"
      "(display = 'not reached\\n');\n"
      ":stop;\n");
  ProgramResult r = Run({"a.txt", "b.txt", "/p:-c"});
  EXPECT_NE(r.out.find("start a.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("start b.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("invalid parameter value"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vdx
