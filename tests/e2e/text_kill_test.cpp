// kill -9 at moments spread over a whole batch run, for a bounded time:
// after each kill the file is exactly the old or the new text and its
// backup the previous backup or the old text, never anything else. A
// killed run may leave a temporary "~vx" file; it is removed before the
// next round.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;
using Clock = std::chrono::steady_clock;

// Removes the "~vx" files a killed run left; returns how many there were.
int RemoveRunFiles(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("~vx", 0) == 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  for (const std::string& name : names) (void)::unlink((directory + "/" + name).c_str());
  return static_cast<int>(names.size());
}

pid_t Start(const std::string& directory, const char* workers) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(directory.c_str()) != 0)
      ::_exit(126);
    std::string program = test::Vdxrts();
    // A wildcard: a lone name is edited one at a time whatever /j says,
    // and /j:8 is to edit it in a worker.
    const char* argv[] = {program.c_str(), "/nologo", "/f:p.vdx", "/p:b", workers, "a*.txt", nullptr};
    ::execv(program.c_str(), const_cast<char**>(argv));
    ::_exit(127);
  }
  return pid;
}

// Waits for the run and, with workers, for every worker it left: a worker
// outlives a parent killed by SIGKILL until its own signal ends it.
void WaitForRun(pid_t pid, int* status) {
  ASSERT_EQ(::waitpid(pid, status, 0), pid);
  int other = 0;
  while (::waitpid(-1, &other, 0) > 0) {
  }
}

class TextKillTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TextKillTest, KilledRunLeavesTheOldOrTheNewFile) {
  const bool workers = std::string(GetParam()) != "/j:1";
  // Workers of the killed run become this process's children.
  if (workers) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  ScratchDirectory dir;
  auto packed = test::RunProgram(test::Vdxpack(), {dir.Write("p.src", "'old' = 'new';\n"), "-o", dir / "p.vdx"});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  // Big enough to stream its output as the scan goes and to take a while
  // to write.
  std::string old_text, new_text;
  for (int i = 0; old_text.size() < 6'000'000; ++i) {
    old_text += "line " + std::to_string(i) + " with an old word and filler text\n";
    new_text += "line " + std::to_string(i) + " with an new word and filler text\n";
  }
  const std::string previous = "the backup of an earlier run\n";
  int left_behind = 0;  // rounds killed while a temporary file was there
  auto prepare = [&] {
    left_behind += RemoveRunFiles(dir.path()) > 0;
    dir.Write("a.txt", old_text);
    dir.Write("a.txt.bak", previous);
  };

  // One whole run gives the span to spread the kills over.
  prepare();
  const Clock::time_point start = Clock::now();
  pid_t pid = Start(dir.path(), GetParam());
  ASSERT_GT(pid, 0);
  int status = 0;
  WaitForRun(pid, &status);
  auto span = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(ScratchDirectory::Read(dir / "a.txt") == new_text);
  ASSERT_TRUE(ScratchDirectory::Read(dir / "a.txt.bak") == old_text);
  ASSERT_EQ(RemoveRunFiles(dir.path()), 0);

  int olds = 0, news = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(6);
  // A busy machine stretches the runs: rounds go on, for a bounded time,
  // until kills have fallen both before and after the file was written.
  const Clock::time_point last_chance = Clock::now() + std::chrono::seconds(40);
  auto more = [&](int round) {
    const bool spread = olds > 0 && news > 0;
    if (round < 60 && Clock::now() < deadline) return true;
    return !spread && Clock::now() < last_chance;
  };
  for (int round = 0; more(round); ++round) {
    prepare();
    // Moments from the start to a little past the end of a whole run, in a
    // scattered order.
    const double share = (round * 0.618033988749895) - static_cast<int>(round * 0.618033988749895);
    const auto delay = std::chrono::duration_cast<Clock::duration>(span * (share * 1.2));
    pid = Start(dir.path(), GetParam());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    (void)::kill(pid, SIGKILL);
    WaitForRun(pid, &status);

    const std::string text = ScratchDirectory::Read(dir / "a.txt");
    const std::string backup = ScratchDirectory::Read(dir / "a.txt.bak");
    const std::string where = "round " + std::to_string(round) + ", killed after " +
                              std::to_string(std::chrono::duration<double>(delay).count()) + " s";
    const bool is_new = text == new_text;
    ASSERT_TRUE(is_new || text == old_text) << where << ": " << text.size() << " bytes";
    if (is_new) {
      ASSERT_TRUE(backup == old_text || backup == previous) << where;
      ++news;
    } else {
      ASSERT_TRUE(backup == previous) << where;
      ++olds;
      // A run slowed by a busy machine: the later moments move out with it.
      if (share > 0.8 || (news == 0 && share > 0.5)) span = span * 5 / 4;
    }
  }
  prepare();
  // The kills fell before, during and after the run's work on the file.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
  // A worker whose parent was killed is ended by a signal it handles, and
  // removes its files. A process killed outright may leave the output it
  // named just before its rename; the text streams, so no swap file is
  // made.
  if (workers) {
    EXPECT_EQ(left_behind, 0);
  }
  if (workers) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, TextKillTest, ::testing::Values("/j:1", "/j:8"));

}  // namespace
}  // namespace vdx
