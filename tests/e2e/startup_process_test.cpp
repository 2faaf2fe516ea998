// The process around a run: started with a standard descriptor closed, no
// file of the run takes its place; ended by Ctrl-\ (quit), the run cleans
// up like any other terminating signal.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

using ProcessRunTest = DialogRunTest;

// With descriptor 0 closed, the edited file would be opened as standard
// input and its own bytes would confirm every replacement and the write.
TEST_F(ProcessRunTest, ClosedStandardInputDoesNotAnswerPrompts) {
  Pack("'y' = 'n';\n");
  const std::string text(64, 'y');
  Write("a.txt", text + "\n");
  ProgramOptions options;
  options.directory = dir_.path();
  options.closed = {0};
  const ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/f:p.vdx", "a.txt"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.out, kReplacePrompt), 1u) << r.out;  // quit at the first prompt
  EXPECT_EQ(Count(r.out, "... replaced"), 0u) << r.out;
  EXPECT_EQ(Read("a.txt"), text + "\n");
  EXPECT_FALSE(Exists("a.txt.bak"));
}

// With descriptor 1 closed, the log file would be opened as standard output
// and the screen would be written into it: the log must be the same as the
// log of the run with standard output open.
TEST_F(ProcessRunTest, ClosedStandardOutputDoesNotReachTheLog) {
  Pack("'y' = 'n';\n");
  std::string logs[2];
  for (int closed = 0; closed < 2; ++closed) {
    Write("a.txt", "yyyy\n");
    (void)std::remove((dir_ / "a.txt.bak").c_str());
    (void)std::remove((dir_ / "run.log").c_str());
    ProgramOptions options;
    options.directory = dir_.path();
    if (closed) options.closed = {1};
    const ProgramResult r =
        RunProgram(Vdxrts(), {"/nologo", "/f:p.vdx", "a.txt", "/p:-c", "/l:run.log"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("a.txt"), "nnnn\n");
    logs[closed] = Read("run.log");
  }
  EXPECT_NE(logs[0].find("writing changes to file a.txt"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[1], logs[0]);
}

// Names in the scratch directory that begin with "~vx" (swap and temporary files).
std::vector<std::string> RunFiles(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("~vx", 0) == 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

// Ctrl-\ at the write prompt of a text big enough to page through its swap
// file: the swap file goes, the file stays as it was, the status is 128 + 3.
TEST_F(ProcessRunTest, QuitSignalRemovesTheSwapFile) {
  Pack("'a' = 'b';\n");
  // A hit in every block, more changed text than the text pools hold.
  std::string text;
  while (text.size() < 6'000'000) text += 'a' + std::string(999, 'c');
  Write("big.txt", text);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const std::string program = Vdxrts();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), "/nologo", "/f:p.vdx", "big.txt", "/p:-dmr",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // Standard input stays open: the run waits at its first prompt.
  std::string transcript;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (transcript.find("uit) ") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    transcript.append(buffer, static_cast<size_t>(n));
  }
  const std::vector<std::string> during = RunFiles(dir_.path());
  kill(child, SIGQUIT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(in[1]);
  close(out[0]);
  ASSERT_NE(transcript.find("uit) "), std::string::npos) << transcript;
  EXPECT_FALSE(during.empty()) << "no swap file while the prompt waited";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGQUIT);
  EXPECT_TRUE(RunFiles(dir_.path()).empty());
  EXPECT_EQ(Read("big.txt"), text);
}

}  // namespace
}  // namespace vdx::test
