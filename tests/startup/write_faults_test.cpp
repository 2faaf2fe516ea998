// The write path under faults: a whole run of vdxrts (file set, program
// file, reading, writing, backup) with the host's n-th file call failing,
// for every n the run makes. After each run the file is exactly the old or
// the new text, the backup is the previous backup or the previous file, no
// temporary file is left, the run ended, and it said "modified" exactly
// when the file changed. A run that writes a patch instead is failed the
// same way.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_state.h"
#include "exec/run_loop.h"
#include "host/fault_injection.h"
#include "host/process.h"
#include "language/message_queue.h"
#include "startup/command_line.h"
#include "startup/file_set.h"
#include "startup/program_loader.h"
#include "startup/run_sequence.h"
#include "support/child_run.h"
#include "support/scratch_directory.h"
#include "text/slot_pool.h"
#include "text/window.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

constexpr char kOld[] = "an old line\nand one more old line\n";
constexpr char kNew[] = "an new line\nand one more new line\n";
constexpr char kPreviousBackup[] = "the backup before\n";


struct RunOutcome {
  bool ended = false;      // exited by itself, within the time limit
  int status = -1;
  std::string transcript;  // standard output
  uint32_t calls = 0;      // host file calls the run made
  uint64_t streamed = 0;   // text the stream wrote out during the scan
  std::vector<HostCall> trace;  // the calls in order, when recorded
};

class WriteFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteProgramFile(dir_ / "p.vdx", "'old' = 'new';"), kOk);
  }

  void Prepare(bool with_backup_file) {
    dir_.Write("a.txt", old_);
    if (with_backup_file) dir_.Write("a.txt.bak", kPreviousBackup);
  }

  // Runs vdxrts in a child process with the given faults; the child reports
  // its call count through a pipe.
  RunOutcome Run(const std::vector<std::string>& extra, const HostFaults& faults) {
    RunOutcome outcome;
    std::string transcript = out_ / "transcript";
    int counts[2];
    if (::pipe(counts) != 0) return outcome;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(counts[0]);
      ::alarm(20);  // a run that hangs is ended, and counts as not ended
      int out = ::open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0 ||
          ::chdir(dir_.path().c_str()) != 0)
        ::_exit(126);
      std::vector<std::string> args = {"/nologo", "/f:p.vdx", "/p:-c", "/j:1", "a.txt"};
      args.insert(args.end(), extra.begin(), extra.end());
      ::setenv("TMPDIR", tmp_.path().c_str(), 1);  // where patch texts are made
      if (streamed_) {
        // The text streams, pulled at every pass.
        g_run_loop.stream_minimum = 0;
        g_run_loop.stream_pull_step = 1;
      }
      g_host_faults = faults;
      int status = test::RunVdxrtsInChild(args);
      uint32_t calls = g_host_faults.all_calls;
      std::vector<HostCall> trace = std::move(g_host_faults.trace);
      ResetHostFaults();
      (void)!::write(counts[1], &calls, sizeof calls);
      (void)!::write(counts[1], &g_run_loop.streamed_bytes, sizeof g_run_loop.streamed_bytes);
      if (!trace.empty()) (void)!::write(counts[1], trace.data(), trace.size() * sizeof trace[0]);
      ::_exit(status);
    }
    ::close(counts[1]);
    if (pid < 0) {
      ::close(counts[0]);
      return outcome;
    }
    (void)!::read(counts[0], &outcome.calls, sizeof outcome.calls);
    (void)!::read(counts[0], &outcome.streamed, sizeof outcome.streamed);
    HostCall call;
    while (::read(counts[0], &call, sizeof call) == sizeof call) outcome.trace.push_back(call);
    ::close(counts[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    outcome.ended = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 126;
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    outcome.transcript = ScratchDirectory::Read(transcript);
    return outcome;
  }

  // Runs once without faults for the number of calls, then once per call
  // with that call failing, checking the files after each.
  void FailEveryCall(const std::vector<std::string>& extra, bool backup, bool keep_failing) {
    Prepare(backup);
    HostFaults counting;
    counting.active = true;
    RunOutcome clean = Run(extra, counting);
    ASSERT_TRUE(clean.ended);
    ASSERT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), new_) << clean.transcript;
    ASSERT_GT(clean.calls, 10u);
    ASSERT_EQ(clean.streamed > 0, streamed_);
    const std::vector<std::string> expected_names =
        backup ? std::vector<std::string>{"a.txt", "a.txt.bak", "p.vdx"}
               : std::vector<std::string>{"a.txt", "p.vdx"};
    for (uint32_t n = 1; n <= clean.calls + 1; ++n) {
      Prepare(backup);
      if (!backup) (void)::unlink((dir_ / "a.txt.bak").c_str());
      HostFaults faults;
      faults.active = true;
      faults.fail_any_at = n;
      faults.keep_failing = keep_failing;
      RunOutcome r = Run(extra, faults);
      std::string where = "failing call " + std::to_string(n) + " of " +
                          std::to_string(clean.calls) + "\n" + r.transcript;
      ASSERT_TRUE(r.ended) << where;
      std::string text = ScratchDirectory::Read(dir_ / "a.txt");
      bool is_new = text == new_;
      ASSERT_TRUE(is_new || text == old_) << where << "file: " << text;
      if (backup) {
        std::string saved = ScratchDirectory::Read(dir_ / "a.txt.bak");
        if (keep_failing) {
          EXPECT_TRUE(saved == old_ || saved == kPreviousBackup) << where;
        } else {
          EXPECT_EQ(saved, is_new ? old_ : kPreviousBackup) << where;
        }
      }
      EXPECT_EQ(ScratchDirectory::List(dir_.path()), expected_names) << where;
      bool said_modified = r.transcript.find("modified 1 file(s)") != std::string::npos;
      if (!keep_failing) {
        EXPECT_EQ(said_modified, is_new) << where;
      }
      // A run that could not write the file never ends as a success.
      if (!is_new && n <= clean.calls) {
        EXPECT_NE(r.status, 0) << where;
      }
    }
  }

  // A text of many blocks whose output streams as the scan goes: its
  // writes come while the scan is on, before the write dialog is asked.
  // LongText: the same text, kept whole.
  void Stream() {
    streamed_ = true;
    LongText();
  }
  void LongText() {
    old_.clear();
    new_.clear();
    // A hit every few hundred bytes: each is a line of the log.
    for (int i = 0; old_.size() < 24000; ++i) {
      const std::string line = "line " + std::to_string(i) + " with a";
      old_ += line + (i % 40 == 0 ? "n old word\n" : " word\n");
      new_ += line + (i % 40 == 0 ? "n new word\n" : " word\n");
    }
  }

  void LogsEveryWriteThatFailed();

  std::string old_ = kOld;
  std::string new_ = kNew;
  bool streamed_ = false;
  ScratchDirectory dir_;
  ScratchDirectory out_;
  ScratchDirectory tmp_;
};

TEST_F(WriteFaultsTest, EveryFailingCallWithBackup) { FailEveryCall({}, true, false); }

TEST_F(WriteFaultsTest, EveryFailingCallWithoutBackup) { FailEveryCall({"/bn"}, false, false); }

// The same with the output streamed: a write that fails half way, while
// the scan goes on, leaves the file and its backup as they were.
TEST_F(WriteFaultsTest, EveryFailingCallOfAStreamedText) {
  Stream();
  FailEveryCall({}, true, false);
}

TEST_F(WriteFaultsTest, EveryCallFailingFromNOnOfAStreamedText) {
  Stream();
  FailEveryCall({"/bn"}, false, true);
}

// Owner and bits go on the output through its descriptor before it is
// flushed; once it is closed, only the identity check and the renames and
// links that put the texts in place touch anything, so no name swapped in
// meanwhile receives the owner or bits.
TEST_F(WriteFaultsTest, AttributesAreSetBeforeTheFlushAndNothingAfterTheClose) {
  Prepare(true);
  HostFaults tracing;
  tracing.active = true;
  tracing.record_trace = true;
  RunOutcome r = Run({}, tracing);
  ASSERT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), new_) << r.transcript;
  std::string order;
  for (HostCall call : r.trace) order += std::string(HostCallName(call)) + " ";
  const auto& t = r.trace;
  auto flush = std::find(t.rbegin(), t.rend(), HostCall::kFsync).base() - 1;
  auto created = std::find(t.rbegin(), t.rend(), HostCall::kCreate).base() - 1;
  ASSERT_TRUE(flush >= t.begin() && created >= t.begin() && created < flush) << order;
  EXPECT_NE(std::find(created, flush, HostCall::kFchown), flush) << order;
  EXPECT_NE(std::find(created, flush, HostCall::kFchmod), flush) << order;
  for (auto call = flush + 1; call != t.end(); ++call) {
    const HostCall c = *call;
    EXPECT_TRUE(c == HostCall::kClose || c == HostCall::kStat || c == HostCall::kLock ||
                c == HostCall::kLink ||
                c == HostCall::kRename || c == HostCall::kUnlink)
        << HostCallName(c) << " after the flush: " << order;
  }
}

// A full disk: the report gives the system's reason, nothing changes, and
// the run ends with the status of a file that could not be written. A
// streamed text, whose writes failed during the scan, says exactly the same.
TEST_F(WriteFaultsTest, FullDiskIsReportedWithItsReasonAndStatus4) {
  std::string whole_transcript;
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "whole");
    LongText();
    if (streamed) Stream();
    Prepare(true);
    HostFaults faults;
    faults.active = true;
    faults.fail_at[static_cast<size_t>(HostCall::kWrite)] = 1;
    faults.keep_failing = true;
    RunOutcome r = Run({}, faults);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 4) << r.transcript;
    EXPECT_NE(r.transcript.find("access error on file: a.txt\n  reason: No space left on device\n"),
              std::string::npos)
        << r.transcript;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), old_);
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), kPreviousBackup);
    // The same run without the fault ends with 0.
    Prepare(true);
    RunOutcome clean = Run({}, HostFaults{});
    EXPECT_EQ(clean.status, 0) << clean.transcript;
    EXPECT_TRUE(ScratchDirectory::Read(dir_ / "a.txt") == new_);
    if (streamed) {
      EXPECT_EQ(r.transcript, whole_transcript);
    } else {
      whole_transcript = r.transcript;
    }
  }
}

// A failed fchmod is an access error: the file is not replaced by a text
// with other bits. An owner or group that cannot be set (another user's
// file) is no error, but the bits are not given to the new owner or group.
TEST_F(WriteFaultsTest, BitsThatCannotBeSetKeepTheFileOrAreNarrowed) {
  struct Case {
    HostCall call;
    uint32_t fail_at;   // the n-th call of its kind fails ...
    bool keep_failing;  // ... and every later one
    bool written;
    uint32_t mode;
  };
  const Case cases[] = {
      {HostCall::kFchmod, 2, false, false, 06664},  // the first one is the creation's
      {HostCall::kFchown, 1, false, true, 02664},   // without the owner: no set-user-id
      {HostCall::kFchown, 1, true, true, 00604},    // nor the group: none of its bits
  };
  for (const Case& c : cases) {
    Prepare(true);
    ASSERT_EQ(::chmod((dir_ / "a.txt").c_str(), 06664), 0);
    HostFaults faults;
    faults.active = true;
    faults.fail_at[static_cast<size_t>(c.call)] = c.fail_at;
    faults.keep_failing = c.keep_failing;
    RunOutcome r = Run({}, faults);
    const std::string where = std::string(HostCallName(c.call)) + " " +
                              std::to_string(c.fail_at) + (c.keep_failing ? " on" : "");
    ASSERT_TRUE(r.ended) << where;
    EXPECT_EQ(r.transcript.find("access error on file: a.txt\n") == std::string::npos, c.written)
        << where << r.transcript;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), c.written ? new_ : old_) << where;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), c.written ? old_ : kPreviousBackup);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << where;
    EXPECT_EQ(ScratchDirectory::List(dir_.path()),
        (std::vector<std::string>{"a.txt", "a.txt.bak", "p.vdx"}));
  }
}

// A failing step of the backup says, on a second line, what became of the
// file; the file and its backup are as that line says.
TEST_F(WriteFaultsTest, FailedBackupStepsSayWhatBecameOfTheFile) {
  struct Case {
    const char* what;
    std::vector<std::pair<HostCall, uint32_t>> fail;  // kinds and the n-th call
    bool keep_failing;
    std::string text;
    const char* note;
  };
  const Case cases[] = {
      // The first link names the flushed output; the second is the old file's.
      {"no second name for the old file", {{HostCall::kLink, 2}, {HostCall::kCreate, 2}}, false,
       old_, "  its backup a.txt.bak could not be made; the file is left as it is\n"},
      {"the old file not renamed to the backup", {{HostCall::kRename, 2}}, false, old_,
       "  its backup a.txt.bak could not be made; the file is left as it is\n"},
      {"nor put back", {{HostCall::kRename, 2}}, true, new_,
       "  its backup a.txt.bak could not be made, nor the file put back: it holds the new text\n"},
  };
  for (const Case& c : cases) {
    Prepare(true);
    HostFaults faults;
    faults.active = true;
    for (const auto& [call, n] : c.fail) faults.fail_at[static_cast<size_t>(call)] = n;
    faults.keep_failing = c.keep_failing;
    RunOutcome r = Run({}, faults);
    ASSERT_TRUE(r.ended) << c.what;
    EXPECT_NE(r.transcript.find(std::string("access error on file: a.txt\n") + c.note),
              std::string::npos)
        << c.what << "\n" << r.transcript;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), c.text) << c.what;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), kPreviousBackup) << c.what;
    EXPECT_EQ(ScratchDirectory::List(dir_.path()),
        (std::vector<std::string>{"a.txt", "a.txt.bak", "p.vdx"}))
        << c.what;
  }
}

// The log never leaves a file it names as being written unwritten without
// saying so: after "writing changes to file a.txt", a file that kept its
// old text is followed by its access error (so an undo of the run from
// the log restores only backups of files that were written).
TEST_F(WriteFaultsTest, LogTellsEveryWriteThatFailed) {
  LogsEveryWriteThatFailed();
}

TEST_F(WriteFaultsTest, LogTellsEveryWriteThatFailedOfAStreamedText) {
  Stream();
  LogsEveryWriteThatFailed();
}

void WriteFaultsTest::LogsEveryWriteThatFailed() {
  Prepare(true);
  HostFaults counting;
  counting.active = true;
  RunOutcome clean = Run({"/l:run.log"}, counting);
  ASSERT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), new_) << clean.transcript;
  int failed_writes = 0;
  for (uint32_t n = 1; n <= clean.calls; ++n) {
    Prepare(true);
    (void)::unlink((dir_ / "run.log").c_str());
    HostFaults faults;
    faults.active = true;
    faults.fail_any_at = n;
    RunOutcome r = Run({"/l:run.log"}, faults);
    const std::string where = "failing call " + std::to_string(n) + "\n" + r.transcript;
    ASSERT_TRUE(r.ended) << where;
    const std::string log = ScratchDirectory::Read(dir_ / "run.log");
    const size_t writing = log.find("writing changes to file a.txt\n");
    if (writing == std::string::npos || ScratchDirectory::Read(dir_ / "a.txt") == new_) continue;
    ++failed_writes;
    EXPECT_NE(log.find("access error on file: a.txt\n", writing), std::string::npos)
        << where << "log:\n" << log;
  }
  EXPECT_GT(failed_writes, 5);
}

// From call n on every call fails, as when the disk dies.
TEST_F(WriteFaultsTest, EveryCallFailingFromNOn) { FailEveryCall({}, true, true); }

// A run that writes a patch (/u:) instead of the file, with each of its
// calls failing: the file and its directory stay exactly as they were, no
// text is left in the temporary directory, and a patch that is not
// complete is reported.
TEST_F(WriteFaultsTest, EveryFailingCallOfAPatchRun) {
  Prepare(false);
  const std::vector<std::string> extra = {"/u:" + (out_ / "p.patch")};
  HostFaults counting;
  counting.active = true;
  RunOutcome clean = Run(extra, counting);
  ASSERT_TRUE(clean.ended);
  ASSERT_EQ(clean.status, 0) << clean.transcript;
  const std::string patch = ScratchDirectory::Read(out_ / "p.patch");
  ASSERT_NE(patch.find("\n-an old line\n-and one more old line\n+an new line\n"), std::string::npos)
      << patch;
  for (uint32_t n = 1; n <= clean.calls + 1; ++n) {
    Prepare(false);
    (void)::unlink((out_ / "p.patch").c_str());
    HostFaults faults;
    faults.active = true;
    faults.fail_any_at = n;
    RunOutcome r = Run(extra, faults);
    std::string where = "failing call " + std::to_string(n) + " of " +
                        std::to_string(clean.calls) + "\n" + r.transcript;
    ASSERT_TRUE(r.ended) << where;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), old_) << where;
    EXPECT_EQ(ScratchDirectory::List(dir_.path()),
        (std::vector<std::string>{"a.txt", "p.vdx"})) << where;
    EXPECT_EQ(ScratchDirectory::List(tmp_.path()), std::vector<std::string>{}) << where;
    if (ScratchDirectory::Read(out_ / "p.patch") != patch) {
      EXPECT_TRUE(r.status != 0 || r.transcript.find("error") != std::string::npos) << where;
    }
  }
}

// The output is made without a name and named once flushed. Where the
// host cannot make such a file, or the directory cannot name it (no hard
// links), the file is written all the same: through a named output, or
// through a flushed copy under a temporary name. Either way a flush comes
// before the rename, and nothing is left behind.
TEST_F(WriteFaultsTest, AnOutputThatCannotBeUnnamedOrNamedIsWrittenAnotherWay) {
  struct Case {
    const char* what;
    HostCall call;
    int error;
  };
  const Case cases[] = {
      {"no unnamed files here", HostCall::kCreate, EOPNOTSUPP},
      {"the unnamed output gets no name", HostCall::kLink, EPERM},
  };
  for (const Case& c : cases) {
    for (bool backup : {false, true}) {
      Prepare(true);
      HostFaults faults;
      faults.active = true;
      faults.record_trace = true;
      faults.fail_at[static_cast<size_t>(c.call)] = 1;
      faults.error = c.error;
      RunOutcome r = Run(backup ? std::vector<std::string>{} : std::vector<std::string>{"/bn"},
                         faults);
      const std::string where = std::string(c.what) + (backup ? ", backup\n" : "\n") + r.transcript;
      ASSERT_TRUE(r.ended) << where;
      EXPECT_EQ(r.status, 0) << where;
      EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), new_) << where;
      EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), backup ? old_ : kPreviousBackup)
          << where;
      EXPECT_EQ(ScratchDirectory::List(dir_.path()),
                (std::vector<std::string>{"a.txt", "a.txt.bak", "p.vdx"}))
          << where;
      const auto& t = r.trace;
      auto rename = std::find(t.begin(), t.end(), HostCall::kRename);
      ASSERT_NE(rename, t.end()) << where;
      EXPECT_NE(std::find(t.begin(), rename, HostCall::kFsync), rename) << where;
    }
  }
}

// Where hard links cannot be made, the backup is a copy, with the same
// guarantees at each of its calls.
TEST_F(WriteFaultsTest, EveryFailingCallWithCopiedBackup) {
  Prepare(true);
  HostFaults counting;
  counting.active = true;
  counting.fail_at[static_cast<size_t>(HostCall::kLink)] = 2;  // the first names the output
  counting.error = EPERM;
  RunOutcome clean = Run({}, counting);
  ASSERT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), new_) << clean.transcript;
  ASSERT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), old_);
  for (uint32_t n = 1; n <= clean.calls; ++n) {
    Prepare(true);
    HostFaults faults = counting;
    faults.calls = {};
    faults.all_calls = 0;
    faults.fail_any_at = n;
    RunOutcome r = Run({}, faults);
    std::string where = "failing call " + std::to_string(n) + "\n" + r.transcript;
    ASSERT_TRUE(r.ended) << where;
    std::string text = ScratchDirectory::Read(dir_ / "a.txt");
    ASSERT_TRUE(text == new_ || text == old_) << where;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), text == new_ ? old_ : kPreviousBackup)
        << where;
    EXPECT_EQ(ScratchDirectory::List(dir_.path()),
        (std::vector<std::string>{"a.txt", "a.txt.bak", "p.vdx"}))
        << where;
  }
}

}  // namespace
}  // namespace vdx
