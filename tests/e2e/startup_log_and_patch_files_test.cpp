// The log (/l:) and the patch (/u:) are written only to regular files: a
// symbolic link planted at their name, a FIFO that nobody holds open or a
// device is refused before anything is read or written, with status 2,
// and what the link points to is left alone. A time-out guards the test
// only: the run must end by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx::test {
namespace {

TEST(StartupLogAndPatchFilesTest, LinksFifosAndDevicesAreRefusedBeforeAnyWrite) {
  ScratchDirectory dir;
  ASSERT_EQ(RunProgram(Vdxpack(), {dir.Write("p.src", "'old' = 'new';\n"), "-o", dir / "p.vdp"}).status, 0);
  dir.Write("a.txt", "old\n");
  dir.Write("victim", "precious\n");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "run.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ProgramOptions options;
  options.directory = dir.path();

  struct Case {
    std::string option;
    std::string said;  // the report's two lines
  };
  const std::string log = "access error on file: ";
  const std::string patch = "cannot create patch file: ";
  const std::string link = "  it is a symbolic link, not a regular file; nothing is written to it\n";
  const std::string special =
      "  it is a FIFO, a device or a socket, not a regular file; nothing is written to it\n";
  const Case cases[] = {
      {"/l:run.log", log + "run.log\n" + link},
      {"/u:run.log", patch + "run.log\n" + link},
      {"/l:fifo", log + "fifo\n" + special},
      {"/u:fifo", patch + "fifo\n" + special},
      {"/l:/dev/null", log + "/dev/null\n" + special},
      {"/l:/dev/full", log + "/dev/full\n" + special},
      {"/u:/dev/null", patch + "/dev/null\n" + special},
  };
  for (const Case& c : cases) {
    const ProgramResult r =
        RunTimed(Vdxrts(), {"/nologo", "/f:p.vdp", "/p:b", c.option, "a.txt"}, options, 10);
    EXPECT_EQ(r.status, 2) << c.option << ": " << r.out;
    EXPECT_EQ(r.out, "\n" + c.said) << c.option;
    EXPECT_EQ(ScratchDirectory::Read(dir / "a.txt"), "old\n") << c.option;
    EXPECT_EQ(ScratchDirectory::Read(dir / "victim"), "precious\n") << c.option;
    struct stat st {};
    EXPECT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.option;
  }
  EXPECT_EQ(ScratchDirectory::List(dir.path()),
            (std::vector<std::string>{"a.txt", "fifo", "p.src", "p.vdp", "run.log", "victim"}));
}

}  // namespace
}  // namespace vdx::test
