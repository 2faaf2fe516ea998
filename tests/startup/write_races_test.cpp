// Two runs over one file at once lose no edit: the first run is paused by
// the fault seam between its change check and the rename that puts its
// text in place, and a second vdxrts runs over the same file right then.
// The second finds the file locked and refuses it as changed by another
// program, keeping its text; the first then writes. Without the lock the
// second would write, and the first would replace its text unseen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/fault_injection.h"
#include "startup/program_loader.h"
#include "support/child_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

// What the pause runs: the second run, its transcript in a file.
std::string g_second_run;

void RunSecondRun() { (void)std::system(g_second_run.c_str()); }

TEST(WriteRacesTest, SecondRunDuringTheWriteBackIsRefusedAndLosesNothing) {
  ScratchDirectory dir;
  ASSERT_EQ(WriteProgramFile(dir / "a.vdx", "'aaa' = 'AAA';"), kOk);
  ASSERT_EQ(WriteProgramFile(dir / "b.vdx", "'bbb' = 'BBB';"), kOk);
  dir.Write("f.txt", "aaa bbb\n");
  g_second_run = "cd '" + dir.path() + "' && " + VDX_BINARY_DIR +
                 "/vdxrts /nologo /f:b.vdx /p:b /bn f.txt > second.out 2>&1";

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(20);
    int out = ::open((dir / "first.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0 ||
        ::chdir(dir.path().c_str()) != 0)
      ::_exit(126);
    g_host_faults.active = true;
    g_host_faults.pause_call = HostCall::kRename;  // the one rename of a write without backup
    g_host_faults.pause_at = 1;
    g_host_faults.pause = RunSecondRun;
    ::_exit(test::RunVdxrtsInChild({"/nologo", "/f:a.vdx", "/p:b", "/bn", "f.txt"}));
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0) << ScratchDirectory::Read(dir / "first.out");

  const std::string second = ScratchDirectory::Read(dir / "second.out");
  EXPECT_EQ(ScratchDirectory::Read(dir / "f.txt"), "AAA bbb\n") << second;
  const std::string refusal =
      "access error on file: f.txt\n"
      "  the file was changed by another program during the run and is left as it is;\n"
      "  the edited text is kept in ";
  size_t at = second.find(refusal);
  ASSERT_NE(at, std::string::npos) << second;
  std::string kept = second.substr(at + refusal.size());
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_EQ(ScratchDirectory::Read(dir / kept), "aaa BBB\n");
}

}  // namespace
}  // namespace vdx
