// What vdxrts offers a user who is finding the way: --help, -h and /? print
// the usage text and end with 0, --version one line; and with standard output not a
// terminal every error-table message is repeated on standard error, while
// the transcript stays as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_image.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/terminal_session.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxrts;

class StartupHelpTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) const {
    ProgramOptions options;
    options.directory = dir_.path();
    return RunProgram(Vdxrts(), args, options);
  }
  ScratchDirectory dir_;
};

TEST_F(StartupHelpTest, HelpAndVersionAnswerInsteadOfARun) {
  dir_.Write("a.txt", "abc");
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"-h"}, {"/?"},
                                        {"/f:none.vdp", "a.txt", "--help"}}) {
    ProgramResult result = Run(args);
    EXPECT_EQ(result.status, 0) << args.back();
    EXPECT_EQ(result.out.rfind("usage: vdxrts { /f:program-file | /e:program | /fn } [options] input-files...\n", 0), 0u)
        << args.back() << result.out;
    for (const char* option : {"/f:", "/e:", "/fn", "/0", "/s:nn", "/x:", "/a:", "/p:", "/bn", "/l:", "/c:",
                               "/nologo", "VDXRTS_OPTIONS", "  4  "}) {
      EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(result.err, "");
  }
  ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vdxrts (VELDRIX) 2.01\n");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "abc");
}

TEST_F(StartupHelpTest, ErrorsAreRepeatedOnStandardError) {
  dir_.Write("bad.vdp", test::Scramble(test::PlainImage("'abc")));
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the transcript, as without the repetition
    std::string err;
  };
  const Case cases[] = {
      {{"/nologo", "/q", "/s:100"},
       "\ninvalid option: /q\ninvalid option: /s:100\nno search program defined\n",
       "vdxrts: invalid option: /q\nvdxrts: invalid option: /s:100\nvdxrts: no search program defined\n"},
      {{"/nologo", "/f:bad.vdp"},
       "\nsyntax error\nline 1 statement 1 near ....\n'abc\n\n1 error(s) in search program\n",
       "vdxrts: syntax error\nvdxrts: line 1 statement 1 near ....\nvdxrts: 1 error(s) in search program\n"},
      {{"/nologo", "/fn", "/p:-aa"}, "", "vdxrts: no remaining events to perform\n"},
      {{"/nologo", "/u:.", "/u:no/p.patch", "/fn"},
       "\npatch file is a directory: .\ncannot create patch file: no/p.patch\n"
       "  No such file or directory\n",
       "vdxrts: patch file is a directory: .\nvdxrts: cannot create patch file: no/p.patch\n"
       "vdxrts: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.args);
    EXPECT_EQ(result.status, 2) << c.args.back();
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out) << c.args.back();
    }
    EXPECT_EQ(result.err, c.err) << c.args.back();
  }
}

TEST_F(StartupHelpTest, NoRepetitionWhenBothStreamsAreOneFile) {
  ProgramOptions options;
  options.directory = dir_.path();
  ProgramResult together = RunProgram("/bin/sh", {"-c", "'" + Vdxrts() + "' /nologo /q 2>&1"}, options);
  EXPECT_EQ(together.status, 2);
  EXPECT_EQ(together.out, "\ninvalid option: /q\nno search program defined\n");
}

// /u:- puts the patch on standard output and the screen on standard error:
// the errors are in that transcript once, with no repetition after it.
TEST_F(StartupHelpTest, NoRepetitionWhenThePatchTakesStandardOutput) {
  ProgramResult result = Run({"/nologo", "/u:-", "/q"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "\ninvalid option: /q\nno search program defined\n");
  // A patch file leaves standard output to the transcript: repeated again.
  result = Run({"/nologo", "/u:p.patch", "/q"});
  EXPECT_EQ(result.out, "\ninvalid option: /q\nno search program defined\n");
  EXPECT_EQ(result.err, "vdxrts: invalid option: /q\nvdxrts: no search program defined\n");
}

TEST_F(StartupHelpTest, NoRepetitionOnATerminal) {
  test::TerminalSession session(dir_.path(), {"/nologo", "/q"});
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.Finish(), 2);
  EXPECT_NE(session.out.find("invalid option: /q"), std::string::npos) << session.out;
  EXPECT_EQ(session.out.find("vdxrts:"), std::string::npos) << session.out;
}

}  // namespace
}  // namespace vdx
