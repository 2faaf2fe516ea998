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
#include "text/window.h"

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

// A text whose output streams, rewritten in place by another program in
// the middle of the scan (paused at the output's first write, while the
// scan has most of the text before it): the file is left as the other
// program made it, and the edited text, made from what the run read, is
// kept and named, as for a text written at the end.
std::string g_rewritten;

void RewriteTheStart() {
  const int fd = ::open(g_rewritten.c_str(), O_WRONLY);
  if (fd < 0) return;
  (void)!::pwrite(fd, "OTHER", 5, 0);
  ::close(fd);
  // Where the scan was: for the test to see that it was under way.
  const Window* w = SearchWindow();
  const std::string at = std::to_string(w != nullptr ? w->position : -1);
  const int note = ::open((g_rewritten + ".at").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (note < 0) return;
  (void)!::write(note, at.data(), at.size());
  ::close(note);
}

TEST(WriteRacesTest, AStreamedTextRewrittenDuringTheScanIsRefusedAndKept) {
  ScratchDirectory dir;
  ASSERT_EQ(WriteProgramFile(dir / "a.vdx", "'old' = 'new';"), kOk);
  std::string old_text, new_text;
  for (int i = 0; old_text.size() < 3'000'000; ++i) {
    old_text += "line " + std::to_string(i) + " with an old word\n";
    new_text += "line " + std::to_string(i) + " with an new word\n";
  }
  dir.Write("f.txt", old_text);
  g_rewritten = dir / "f.txt";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(20);
    int out = ::open((dir / "run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0 ||
        ::chdir(dir.path().c_str()) != 0)
      ::_exit(126);
    g_host_faults.active = true;
    g_host_faults.pause_call = HostCall::kWrite;
    g_host_faults.pause_at = 1;
    g_host_faults.pause = RewriteTheStart;
    ::_exit(test::RunVdxrtsInChild({"/nologo", "/f:a.vdx", "/p:b", "/bn", "/j:1", "f.txt"}));
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait_status));
  const std::string out = ScratchDirectory::Read(dir / "run.out");
  EXPECT_EQ(WEXITSTATUS(wait_status), 4) << out;
  const std::string paused_at = ScratchDirectory::Read(dir / "f.txt.at");
  EXPECT_GT(std::atol(paused_at.c_str()), 16384) << paused_at;
  (void)::unlink((dir / "f.txt.at").c_str());
  EXPECT_TRUE(ScratchDirectory::Read(dir / "f.txt") == "OTHER" + old_text.substr(5));
  const std::string refusal =
      "access error on file: f.txt\n"
      "  the file was changed by another program during the run and is left as it is;\n"
      "  the edited text is kept in ";
  size_t at = out.find(refusal);
  ASSERT_NE(at, std::string::npos) << out;
  std::string kept = out.substr(at + refusal.size());
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_TRUE(ScratchDirectory::Read(dir / kept) == new_text);
}

}  // namespace
}  // namespace vdx
