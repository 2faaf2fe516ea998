// The first-byte skip over whole runs: random programs, of the kinds the
// skip accepts and of those it must refuse, packed and run by the run
// sequence in-process over several files (the key-poll countdown carries
// from file to file), once with the skip, the first-byte check of a
// search and the loop of quiet hits, and once without any. The transcript, the log, every file on
// disk and the exit status must be the same.
#include "startup/run_sequence.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_state.h"
#include "exec/run_loop.h"
#include "exec/show_match.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/message_queue.h"
#include "language/value.h"
#include "startup/command_line.h"
#include "startup/file_set.h"
#include "startup/program_loader.h"
#include "support/random_program.h"
#include "support/scratch_directory.h"
#include "support/search_run.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {
namespace {

struct RunCase {
  std::string program;
  std::vector<std::string> texts;
  std::string options;  // the /p: argument
  std::string keys;
  bool keys_waiting = false;
};

struct RunResult {
  int status = 0;
  std::string transcript, log;
  std::vector<std::string> files;
  uint64_t skipped = 0;
  uint64_t quiet_hits = 0;
  bool operator==(const RunResult& o) const {
    return status == o.status && transcript == o.transcript && log == o.log && files == o.files;
  }
};

void ResetEverything() {
  test::ResetSearchState();
  ResetCommandLine();
  ResetFileSet();
}

class FirstByteSkipRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(600);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_directory_ = cwd;
  }
  void TearDown() override {
    (void)::chdir(old_directory_.c_str());
    ResetEverything();
    ::alarm(0);
  }

  RunResult Run(const RunCase& c, bool skip) {
    test::ScratchDirectory dir;
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    EXPECT_EQ(WriteProgramFile(dir / "p.vdp", c.program), kOk);
    for (size_t i = 0; i < c.texts.size(); ++i) dir.Write("t" + std::to_string(i) + ".txt", c.texts[i]);

    ResetEverything();
    MemoryScreen screen(80, 25);
    MemoryKeyboard keyboard(c.keys);
    keyboard.SetKeysWaiting(c.keys_waiting);
    InstallConsoleBackends(&screen, &keyboard);
    g_run_loop.first_byte_skip = skip;
    g_run_loop.first_byte_check = skip;
    g_run_loop.quiet_hits = skip;
    std::vector<std::string> args = {"vdxrts", "/nologo", "/f:p.vdp", "/l:run.log", "/p:" + c.options,
                                     "*.txt"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    RunResult r;
    r.status = RunSequence(static_cast<int>(argv.size()), argv.data());
    r.skipped = g_run_loop.skipped_positions;
    r.quiet_hits = g_run_loop.quiet_hits_made;
    (void)CloseWindow(-1);
    CloseLogFile();
    FlushConsole();
    InstallConsoleBackends(nullptr, nullptr);
    r.transcript = screen.Transcript(true);
    r.log = test::ScratchDirectory::Read(dir / "run.log");
    for (size_t i = 0; i < c.texts.size(); ++i) {
      const std::string name = "t" + std::to_string(i);
      r.files.push_back(test::ScratchDirectory::Read(dir / (name + ".txt")));
      r.files.push_back(test::ScratchDirectory::Exists(dir / (name + ".bak"))
                            ? test::ScratchDirectory::Read(dir / (name + ".bak"))
                            : "(no backup)");
    }
    EXPECT_EQ(::chdir(old_directory_.c_str()), 0);
    return r;
  }

  std::string old_directory_;
};

TEST_F(FirstByteSkipRunTest, RandomRunsEndTheSameWithAndWithoutTheSkip) {
  std::mt19937 rng(1222);
  test::ProgramMaker maker(rng);
  // Batch, a dry run, batch with every event shown and logged, and
  // replacements confirmed by keys.
  const char* kOptions[] = {"b", "-er", "b:+sa:+la", "+cr:+sr"};
  uint64_t skipped = 0;
  for (int round = 0; round < 40; ++round) {
    RunCase c;
    c.program = maker.Make(round % 3 == 2);
    const int files = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < files; ++i) c.texts.push_back(test::RandomText(rng, test::RandomSize(rng)));
    c.options = kOptions[rng() % std::size(kOptions)];
    if (c.options == std::string("+cr:+sr")) c.keys = "ynyyn";
    if (rng() % 4 == 0) {  // a key waits at every poll: INTERRUPT, then go on
      c.keys = "kg" + c.keys;
      c.keys_waiting = true;
    }
    SCOPED_TRACE(c.program + " /p:" + c.options);
    const RunResult off = Run(c, false);
    const RunResult on = Run(c, true);
    EXPECT_EQ(off.skipped, 0u);
    EXPECT_EQ(off.status, on.status);
    EXPECT_EQ(off.transcript, on.transcript);
    EXPECT_EQ(off.log, on.log);
    EXPECT_EQ(off.files, on.files);
    skipped += on.skipped;
    if (HasFailure()) break;
  }
  EXPECT_GT(skipped, 10000u);  // the accepted kinds did skip
}

// Lone strings replaced by constants, whose hits the run loop makes in one
// loop while they are quiet, over several files each (the countdown and
// the options the answers leave carry from file to file).
TEST_F(FirstByteSkipRunTest, LoneStringReplacesEndTheSameWithAndWithoutTheSkip) {
  std::mt19937 rng(104);
  const char* kPrograms[] = {"'\\n' = ';\\n';", "'a' = '';",        "'ab' = 'xyz';",
                             "'A' case_sensitive = 'b';", "'a' word = 'W';", "'b\\n' cword = '\\n\\n';"};
  const char* kOptions[] = {"b", "-er", "b:+la", "b:+sa:+la", "+cr:+sr"};
  uint64_t made = 0;
  for (int round = 0; round < 24; ++round) {
    RunCase c;
    c.program = kPrograms[rng() % std::size(kPrograms)];
    const int files = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < files; ++i) c.texts.push_back(test::RandomText(rng, 3 * test::RandomSize(rng)));
    c.options = kOptions[rng() % std::size(kOptions)];
    if (c.options == std::string("+cr:+sr")) c.keys = "ynya";
    if (rng() % 4 == 0) {
      c.keys = "kg" + c.keys;
      c.keys_waiting = true;
    }
    SCOPED_TRACE(c.program + " /p:" + c.options);
    const RunResult off = Run(c, false);
    const RunResult on = Run(c, true);
    EXPECT_EQ(off.status, on.status);
    EXPECT_EQ(off.transcript, on.transcript);
    EXPECT_EQ(off.log, on.log);
    EXPECT_EQ(off.files, on.files);
    made += on.quiet_hits;
    if (HasFailure()) break;
  }
  EXPECT_GT(made, 1000u);  // the loop made hits
}

}  // namespace
}  // namespace vdx
