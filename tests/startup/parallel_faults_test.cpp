// The write path under faults with files edited side by side: a whole run
// of vdxrts with eight workers over several files, the n-th file call of
// the whole run failing (counted across the run and its workers), for
// every n. After each run every file is its old or its new text, its
// backup is as that says, no temporary file is left, and the log reports
// a failed write for the file whose write failed. A clean run shows each
// worker flushing each file it writes once, before the rename.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/exit_status.h"
#include "host/fault_injection.h"
#include "startup/program_loader.h"
#include "support/child_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

constexpr char kOld[] = "an old line\nand one more old line\n";
constexpr char kNew[] = "an new line\nand one more new line\n";
constexpr char kPreviousBackup[] = "the backup before\n";
const char* const kFiles[] = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};

// The run's own process, in the child that runs it (for the pause hooks).
pid_t g_run_process = 0;

struct RunOutcome {
  bool ended = false;
  int status = -1;
  std::string transcript;
  uint32_t calls = 0;
  int32_t run_process = 0;  // the parent of the workers
  std::vector<SharedHostCall> trace;
};

class ParallelFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteProgramFile(dir_ / "p.vdx", "'old' = 'new';"), kOk);
  }

  void Prepare() {
    for (const char* name : kFiles) {
      dir_.Write(name, kOld);
      dir_.Write(std::string(name) + ".bak", kPreviousBackup);
    }
    (void)::unlink((dir_ / "run.log").c_str());
  }

  RunOutcome Run(const HostFaults& faults, bool reap_all = false, const char* workers = "/j:8") {
    RunOutcome outcome;
    const std::string transcript = out_ / "transcript";
    int report[2];
    if (::pipe(report) != 0) return outcome;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      ::alarm(20);
      int out = ::open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = ::open("/dev/null", O_RDWR);
      if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0 || ::dup2(in, 2) < 0 ||
          ::chdir(dir_.path().c_str()) != 0)
        ::_exit(126);
      const std::vector<std::string> args = {"/nologo", "/f:p.vdx", "/p:-c", "/l:run.log",
                                             workers, "*.txt"};
      g_host_faults = faults;
      g_run_process = ::getpid();
      if (!ShareHostFaults()) ::_exit(126);
      int status = test::RunVdxrtsInChild(args);
      const std::vector<SharedHostCall> trace = SharedHostTrace();
      StopSharingHostFaults();
      const uint32_t calls = g_host_faults.all_calls;
      const int32_t self = static_cast<int32_t>(::getpid());
      (void)!::write(report[1], &calls, sizeof calls);
      (void)!::write(report[1], &self, sizeof self);
      if (!trace.empty())
        (void)!::write(report[1], trace.data(), trace.size() * sizeof trace[0]);
      ::_exit(status);
    }
    ::close(report[1]);
    if (pid < 0) {
      ::close(report[0]);
      return outcome;
    }
    (void)!::read(report[0], &outcome.calls, sizeof outcome.calls);
    (void)!::read(report[0], &outcome.run_process, sizeof outcome.run_process);
    SharedHostCall call;
    while (::read(report[0], &call, sizeof call) == sizeof call) outcome.trace.push_back(call);
    ::close(report[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    // Workers left by a run that a signal ended are this process's now.
    for (int other = 0; reap_all && ::waitpid(-1, &other, 0) > 0;) {
    }
    outcome.ended = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 126;
    if (WIFSIGNALED(wait_status)) outcome.status = 128 + WTERMSIG(wait_status);
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    outcome.transcript = ScratchDirectory::Read(transcript);
    return outcome;
  }

  ScratchDirectory dir_;
  ScratchDirectory out_;
};

TEST_F(ParallelFaultsTest, EachWrittenFileIsFlushedOnceBeforeItsRename) {
  Prepare();
  HostFaults tracing;
  tracing.active = true;
  tracing.record_trace = true;
  RunOutcome r = Run(tracing);
  ASSERT_TRUE(r.ended);
  for (const char* name : kFiles) ASSERT_EQ(ScratchDirectory::Read(dir_ / name), kNew) << name;
  std::map<int32_t, std::vector<HostCall>> by_worker;
  for (const SharedHostCall& c : r.trace)
    if (c.process != r.run_process) by_worker[c.process].push_back(c.call);
  EXPECT_GT(by_worker.size(), 1u) << "the files were not edited side by side";
  int flushes = 0;
  for (const auto& [process, calls] : by_worker) {
    bool flushed = false;  // a flush not yet followed by its rename
    for (HostCall c : calls) {
      if (c == HostCall::kFsync) {
        EXPECT_FALSE(flushed) << "two flushes without a rename between them";
        flushed = true;
        ++flushes;
      }
      if (c == HostCall::kRename) flushed = false;
    }
    EXPECT_FALSE(flushed) << "a flushed file was never renamed into place";
  }
  EXPECT_EQ(flushes, static_cast<int>(std::size(kFiles)));
}

TEST_F(ParallelFaultsTest, EveryFailingCallLeavesEachFileOldOrNew) {
  Prepare();
  HostFaults counting;
  counting.active = true;
  RunOutcome clean = Run(counting);
  ASSERT_TRUE(clean.ended);
  ASSERT_GT(clean.calls, 30u);
  int failed_writes = 0;
  for (uint32_t n = 1; n <= clean.calls + 1; ++n) {
    Prepare();
    HostFaults faults;
    faults.active = true;
    faults.fail_any_at = n;
    RunOutcome r = Run(faults);
    const std::string where = "failing call " + std::to_string(n) + " of " +
                              std::to_string(clean.calls) + "\n" + r.transcript;
    ASSERT_TRUE(r.ended) << where;
    const std::string log = ScratchDirectory::Read(dir_ / "run.log");
    std::vector<std::string> names;
    for (const char* name : kFiles) {
      const std::string text = ScratchDirectory::Read(dir_ / name);
      const bool is_new = text == kNew;
      ASSERT_TRUE(is_new || text == kOld) << where << name << ": " << text;
      EXPECT_EQ(ScratchDirectory::Read(dir_ / (std::string(name) + ".bak")),
                is_new ? kOld : kPreviousBackup)
          << where << name;
      names.push_back(name);
      names.push_back(std::string(name) + ".bak");
      // A write the log announced and that did not happen is reported for
      // this file, not another.
      const size_t writing = log.find(std::string("writing changes to file ") + name + "\n");
      if (writing == std::string::npos || is_new) continue;
      ++failed_writes;
      EXPECT_NE(log.find(std::string("access error on file: ") + name + "\n", writing),
                std::string::npos)
          << where << "log:\n" << log;
    }
    names.push_back("p.vdx");
    if (ScratchDirectory::Exists(dir_ / "run.log")) names.push_back("run.log");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ScratchDirectory::List(dir_.path()), names) << where;
  }
  EXPECT_GT(failed_writes, 5);
}

// A termination signal that reaches the run while its workers write (here
// sent by the worker making the run's second rename) ends every worker and
// the run with the signal's status; each file is old or new with its
// backup intact, and no temporary file is left.
TEST_F(ParallelFaultsTest, SignalEndsEveryWorkerWithTheSignalsStatus) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Prepare();
  HostFaults faults;
  faults.active = true;
  faults.pause_call = HostCall::kRename;
  faults.pause_at = 2;
  faults.pause = [] { (void)::kill(::getppid(), SIGTERM); };
  RunOutcome r = Run(faults, true);
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.transcript;
  std::vector<std::string> names = {"p.vdx", "run.log"};
  for (const char* name : kFiles) {
    const std::string text = ScratchDirectory::Read(dir_ / name);
    ASSERT_TRUE(text == kNew || text == kOld) << name;
    // Ended between its last two renames, a new file keeps the previous backup.
    const std::string backup = ScratchDirectory::Read(dir_ / (std::string(name) + ".bak"));
    EXPECT_TRUE(backup == kPreviousBackup || (text == kNew && backup == kOld)) << name;
    names.push_back(name);
    names.push_back(std::string(name) + ".bak");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), names);
}

// A worker killed outright (here at a flush, before its rename) is reported for the file it held, which keeps its old text; the
// run goes on with the other files and ends by itself, with the status of
// a file that could not be written. Ahead of the files that change, 300
// that change nothing go out in batches whose reports a worker gathers
// before it sends them: the one killed is still reported for the file it
// was editing, not for one whose report it held. With two workers for the
// six files, each holds its next file while it flushes: the one killed
// hands that file on. The output it was flushing had no name yet, so
// nothing of it is left.
TEST_F(ParallelFaultsTest, WorkerKilledIsReportedForItsFile) {
  for (const auto& [quiet, workers] : {std::pair{0, "/j:8"}, {0, "/j:2"}, {300, "/j:8"}}) {
    SCOPED_TRACE(std::to_string(quiet) + " " + workers);
    Prepare();
    for (int i = 0; i < quiet; ++i) dir_.Write("0" + std::to_string(1000 + i) + ".txt", "nothing\n");
    HostFaults faults;
    faults.active = true;
    faults.pause_call = HostCall::kFsync;
    // With quiet files ahead, the first flush, right after them.
    faults.pause_at = quiet == 0 ? 2 : 1;
    faults.pause = [] {
      if (::getpid() != g_run_process) ::raise(SIGKILL);
    };
    RunOutcome r = Run(faults, false, workers);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, kExitFileFailure) << r.transcript;
    std::vector<std::string> old_files;
    for (const char* name : kFiles) {
      const std::string text = ScratchDirectory::Read(dir_ / name);
      ASSERT_TRUE(text == kNew || text == kOld) << name;
      if (text == kOld) old_files.push_back(name);
      EXPECT_EQ(ScratchDirectory::Read(dir_ / (std::string(name) + ".bak")),
                text == kNew ? kOld : kPreviousBackup);
    }
    ASSERT_EQ(old_files.size(), 1u) << r.transcript;
    const std::string log = ScratchDirectory::Read(dir_ / "run.log");
    EXPECT_NE(log.find("access error on file: " + old_files[0] + "\n  the process editing it ended "
                       "(status 137)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("access error on file: ", log.find("access error on file: ") + 1),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("found " + std::to_string(quiet + 6) + " file(s)"), std::string::npos)
        << log;
    for (const std::string& name : ScratchDirectory::List(dir_.path()))
      EXPECT_NE(name.rfind("~vx", 0), 0u) << name << " left";
  }
}

}  // namespace
}  // namespace vdx
