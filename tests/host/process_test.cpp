// Tests of the process services: shell commands, signals with clean-up of
// registered files, the memory handler, local time and the environment.
#include "host/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <new>

#include "support/program_run.h"

namespace vdx {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(ProcessTest, ShellCommandExitStatus) {
  EXPECT_EQ(RunShellCommand("exit 0"), 0);
  EXPECT_EQ(RunShellCommand("exit 7"), 7);
  EXPECT_EQ(RunShellCommand("kill -TERM $$"), 128 + SIGTERM);
  EXPECT_EQ(RunShellCommand("no-such-command-vdx 2>/dev/null"), 127);
  EXPECT_EQ(RunShellCommand("test \"$(echo a 'b c')\" = 'a b c'"), 0);
}

TEST(ProcessTest, SignalRemovesCleanupFilesAndExits128PlusSignal) {
  const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};
  for (int sig : signals) {
    std::string swap = "/tmp/vdx_swap_" + std::to_string(getpid()) + "_" +
                       std::to_string(sig);
    std::string kept = swap + "_kept";
    std::ofstream(swap) << "s";
    std::ofstream(kept) << "k";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalHandlers();
      ResetCleanupPaths();
      RegisterCleanupPath(swap);
      RegisterCleanupPath(kept);
      UnregisterCleanupPath(kept);
      raise(sig);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_FALSE(Exists(swap));
    EXPECT_TRUE(Exists(kept));
    unlink(kept.c_str());
    unlink(swap.c_str());
  }
}

// An interrupt during a command, to the run or to the command, ends the
// run once the command has returned.
TEST(ProcessTest, InterruptDuringCommandEndsTheRunAfterIt) {
  const char* commands[] = {"kill -INT $PPID; sleep 0.2; exit 0",
                            "kill -INT $$"};
  for (const char* command : commands) {
    std::string swap = "/tmp/vdx_cmd_swap_" + std::to_string(getpid());
    std::ofstream(swap) << "s";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalHandlers();
      ResetCleanupPaths();
      RegisterCleanupPath(swap);
      RunShellCommand(command);
      _exit(0);  // not reached: the interrupt ends the run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << command;
    EXPECT_FALSE(Exists(swap)) << command;
    unlink(swap.c_str());
  }
}

TEST(ProcessTest, CleanupRegistryLimits) {
  ResetCleanupPaths();
  EXPECT_FALSE(RegisterCleanupPath(std::string(5000, 'p')));
  EXPECT_FALSE(RegisterCleanupPath("d:/x"));
  std::string a = "/tmp/vdx_cleanup_" + std::to_string(getpid());
  std::ofstream(a) << "a";
  EXPECT_TRUE(RegisterCleanupPath("c:" + a));
  RemoveCleanupPaths();
  EXPECT_FALSE(Exists(a));
  // Far more than a run keeps open, each one removable.
  for (int i = 0; i < 1000; ++i)
    EXPECT_TRUE(RegisterCleanupPath(a + "_" + std::to_string(i)));
  for (int i = 0; i < 1000; i += 2) UnregisterCleanupPath(a + "_" + std::to_string(i));
  std::ofstream(a + "_999") << "x";
  std::ofstream(a + "_998") << "x";
  RemoveCleanupPaths();
  EXPECT_FALSE(Exists(a + "_999"));
  EXPECT_TRUE(Exists(a + "_998"));
  unlink((a + "_998").c_str());
  ResetCleanupPaths();
}

// The report goes where the transcript goes and to standard error as well
// (a script sees it); never into an edited text on standard output.
TEST(ProcessTest, MemoryExhaustionPrintsAndExits3) {
  for (bool carries_text : {false, true}) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      InstallMemoryHandler();
      SetStandardOutputCarriesText(carries_text);
      // What operator new does when the allocator fails (called directly so
      // that a sanitizer's allocator does not abort first).
      std::new_handler handler = std::get_new_handler();
      if (handler) handler();
      _exit(0);
    }
    close(out[1]);
    close(err[1]);
    auto read_all = [](int fd) {
      char buf[64] = {};
      ssize_t n = read(fd, buf, sizeof buf - 1);
      close(fd);
      return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    const std::string said = read_all(out[0]);
    const std::string said_on_error = read_all(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(said, carries_text ? "" : "memory request error\n");
    EXPECT_EQ(said_on_error, "vdxrts: memory request error\n");
  }
}

// The host's new-handler is installed before the static initialisers of
// the program (exit 3, not the abort of an uncaught bad_alloc).
TEST(ProcessTest, MemoryExhaustionInAStaticInitialiserExits3) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#endif
#endif
  const test::ProgramResult r =
      test::RunProgram(std::string(VDX_BINARY_DIR) + "/tests/static_init_memory_probe", {});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "memory request error\n");
}

// Descriptors 0 to 2 that are closed are opened on /dev/null; open ones
// are left alone.
TEST(ProcessTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(0);
    close(2);
    OpenClosedStandardDescriptors();
    struct stat null_status, st;
    if (stat("/dev/null", &null_status) != 0) _exit(10);
    for (int fd : {0, 2}) {
      if (fstat(fd, &st) != 0 || st.st_rdev != null_status.st_rdev) _exit(11 + fd);
    }
    if (fcntl(0, F_GETFL) < 0 || (fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY) _exit(20);
    if ((fcntl(2, F_GETFL) & O_ACCMODE) != O_WRONLY) _exit(21);
    // Descriptor 1 was open (the test's own output) and stays what it was.
    if (fstat(1, &st) != 0) _exit(22);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessTest, LocalTimeAndEnvironment) {
  LocalTime t = GetLocalTime();
  EXPECT_GE(t.year, 2000);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day_of_year, 1);
  EXPECT_LE(t.day_of_year, 366);
  EXPECT_GE(t.weekday, 1);
  EXPECT_LE(t.weekday, 7);
  EXPECT_LE(t.hour, 23);
  setenv("VDX_TEST_VAR", "value", 1);
  std::string v;
  EXPECT_TRUE(GetEnvironment("VDX_TEST_VAR", &v));
  EXPECT_EQ(v, "value");
  EXPECT_FALSE(GetEnvironment("VDX_TEST_UNSET_VAR", &v));
  EXPECT_FALSE(GetEnvironment("A=B", &v));
}

}  // namespace
}  // namespace vdx
