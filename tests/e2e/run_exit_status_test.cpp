// The exit status of a run in which a file could not be written: 4, with
// the system's reason on the line after the report, whatever #exit_code
// says; 0 for the same run where all went well.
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
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxrts;

TEST(ExitStatusTest, FileThatCannotBeWrittenEndsWithStatus4) {
  ScratchDirectory dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "rodir").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "rwdir").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "rwdir").c_str(), 0777), 0);
  struct Case {
    const char* what;
    std::string program;
    std::string file;
    int status;
  };
  const Case cases[] = {
      {"read-only directory", "'a' = 'b';", "rodir/w.txt", 4},
      {"#exit_code does not hide it", "'a' = 'b'; (#exit_code = 7);", "rodir/w.txt", 4},
      {"all went well", "'a' = 'b';", "rwdir/w.txt", 0},
      {"all went well, #exit_code", "'a' = 'b'; (#exit_code = 7);", "rwdir/w.txt", 7},
  };
  for (const Case& c : cases) {
    dir.Write(c.file, "a\n");
    ASSERT_EQ(::chmod((dir / c.file).c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "rodir").c_str(), 0555), 0);
    ProgramOptions options;
    options.directory = dir.path();
    // Root writes anywhere: the run is made as nobody.
    if (::geteuid() == 0) options.user = 65534;
    ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/e:" + c.program, "/p:b", c.file}, options);
    ::chmod((dir / "rodir").c_str(), 0755);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    if (c.status == 4) {
      EXPECT_EQ(r.err, "vdxrts: access error on file: " + c.file + "\nvdxrts: reason: Permission denied\n")
          << c.what;
      EXPECT_EQ(ScratchDirectory::Read(dir / c.file), "a\n") << c.what;
      EXPECT_EQ(ScratchDirectory::List(dir / "rodir"), std::vector<std::string>{"w.txt"}) << c.what;
    } else {
      EXPECT_EQ(r.err, "") << c.what;
      EXPECT_EQ(ScratchDirectory::Read(dir / c.file), "b\n") << c.what;
    }
  }
}

}  // namespace
}  // namespace vdx
