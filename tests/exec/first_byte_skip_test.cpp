// The first-byte skip and the first-byte check of a search against the
// step-by-step run: random programs, of the kinds the skip accepts and of
// those it must refuse, over random texts that straddle block boundaries,
// each run the plain way, with the check and with the skip. The
// transcript, the log, the file, the program's variables, the driver's
// status, the run flags and the key polls (when, and at which position)
// must be the same. A few fixed cases check that the skip is used at all.
#include "exec/first_byte_skip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/console.h"
#include "console/run_state.h"
#include "exec/exec_hooks.h"
#include "exec/run_loop.h"
#include "exec/show_match.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/message_queue.h"
#include "language/parser.h"
#include "language/value.h"
#include "support/random_program.h"
#include "support/scratch_directory.h"
#include "exec/file_driver.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {
namespace {

constexpr PerformOptions kBatch = kExecuteReplace | kExecuteWrite;

// Reports one key waiting at the n-th poll (0: never) and notes where the
// main cursor stood at every poll.
class PollingKeyboard : public MemoryKeyboard {
 public:
  using MemoryKeyboard::MemoryKeyboard;
  bool KeyWaiting() override {
    ++polls;
    const Window* w = SearchWindow();
    positions.push_back(w != nullptr ? w->position : -1);
    if (polls == waiting_at && KeysLeft() > 0) return true;
    return false;
  }
  int waiting_at = 0;
  int polls = 0;
  std::vector<int32_t> positions;
};

struct Outcome {
  std::string transcript, log, file, variables;
  Status status = kOk;
  uint8_t stop = 0, cancelled = 0, aborted = 0;
  std::vector<int32_t> polls;
  uint64_t skipped = 0;
  bool operator==(const Outcome& o) const {
    return transcript == o.transcript && log == o.log && file == o.file &&
           variables == o.variables && status == o.status && stop == o.stop &&
           cancelled == o.cancelled && aborted == o.aborted && polls == o.polls;
  }
};

struct RunSpec {
  std::string program;
  std::string text;
  PerformOptions options = kBatch;
  std::string keys;
  int waiting_at = 0;
};

class FirstByteSkipTest : public ::testing::Test {
 protected:
  void SetUp() override { ::alarm(600); }
  void TearDown() override {
    ResetAll();
    ::alarm(0);
  }

  void ResetAll() {
    (void)CloseWindow(-1);
    ResetWindows();
    ResetCompiledProgram();
    ResetValues();
    ResetConsole();
    ResetRunState();
    ResetRunLoop();
    ResetViewSettings();
    ResetTextHooks();
    ResetMessageQueue();
  }

  // Runs one spec from a fresh state; false when the program does not compile.
  bool Run(const RunSpec& spec, bool skip, Outcome* out, bool check = true) {
    ResetAll();
    MemoryScreen screen(80, 25);
    PollingKeyboard keyboard(spec.keys);
    keyboard.waiting_at = spec.waiting_at;
    InstallConsoleBackends(&screen, &keyboard);
    InstallExecHooks();
    g_run.this_file_options = g_run.all_files_options = spec.options;
    g_run.backup_flag = 0;
    g_run.input_named = true;
    g_run_loop.first_byte_skip = skip;
    g_run_loop.first_byte_check = check;
    if (CompileProgram(spec.program.c_str(), spec.program.size()) != kOk) {
      InstallConsoleBackends(nullptr, nullptr);
      return false;
    }
    const std::string log = dir_ / "run.log";
    ::unlink(log.c_str());
    EXPECT_EQ(OpenLogFile(log), kOk);
    const std::string path = dir_.Write("t.txt", spec.text);
    out->status = ProcessFile(path);
    (void)CloseWindow(-1);
    CloseLogFile();
    FlushConsole();
    out->transcript = screen.Transcript(true);
    out->log = test::ScratchDirectory::Read(log);
    out->file = test::ScratchDirectory::Read(path);
    for (Value* v = g_program.first_number; v != nullptr; v = v->next)
      if (v->IsNamed() && !v->IsCall()) out->variables += v->name + "=" + std::to_string(v->number) + ";";
    for (Value* v = g_program.first_string; v != nullptr; v = v->next)
      if (v->IsNamed() && !v->IsCall() && v->has_string) out->variables += v->name + "=" + v->text + ";";
    out->stop = g_run.stop;
    out->cancelled = g_run.file_cancelled;
    out->aborted = g_run.run_aborted;
    out->polls = keyboard.positions;
    out->skipped = g_run_loop.skipped_positions;
    InstallConsoleBackends(nullptr, nullptr);
    return true;
  }

  // Runs the plain way (every pass, every attempt through the matcher),
  // with the first-byte check alone, and with the skip too; returns the
  // positions skipped.
  uint64_t Compare(const RunSpec& spec) {
    Outcome off, checked, on;
    if (!Run(spec, false, &off, false)) {
      ADD_FAILURE() << "does not compile: " << spec.program;
      return 0;
    }
    EXPECT_TRUE(Run(spec, false, &checked));
    EXPECT_TRUE(off == checked) << "first-byte check, program: " << spec.program
                                << "\n--- plain:\n" << off.transcript.substr(0, 3000)
                                << "\n--- checked:\n" << checked.transcript.substr(0, 3000);
    EXPECT_TRUE(Run(spec, true, &on));
    EXPECT_EQ(off.skipped, 0u);
    EXPECT_TRUE(off == on) << "program: " << spec.program << "\ntext size " << spec.text.size()
                           << " options " << spec.options << " keys " << spec.keys
                           << " poll " << spec.waiting_at << "\n--- off:\n"
                           << off.transcript.substr(0, 3000) << "\n--- on:\n"
                           << on.transcript.substr(0, 3000) << "\nfile equal "
                           << (off.file == on.file) << " log equal " << (off.log == on.log)
                           << " polls " << off.polls.size() << "/" << on.polls.size()
                           << "\nvariables " << off.variables << " / " << on.variables;
    return on.skipped;
  }

  test::ScratchDirectory dir_;
};

using test::ProgramMaker;
using test::RandomSize;
using test::RandomText;

TEST_F(FirstByteSkipTest, RandomProgramsGiveTheSameRunWithAndWithoutTheSkip) {
  std::mt19937 rng(20261222);
  ProgramMaker maker(rng);
  uint64_t skipped = 0;
  for (int round = 0; round < 160; ++round) {
    RunSpec spec;
    spec.program = maker.Make(round % 3 == 2);
    spec.text = RandomText(rng, RandomSize(rng));
    switch (rng() % 4) {
      case 0:
        spec.options = kBatch | kShowMatch | kShowReplace | kLogMatch | kLogReplace |
                       kShowStatistic | kLogStatistic;
        break;
      case 1:  // replacements confirmed by keys, then the end of input
        spec.options = kBatch | kShowReplace | kConfirmReplace | kLogReplace;
        spec.keys = "ynyn" "a";
        break;
      default:
        break;
    }
    if (rng() % 3 == 0) {  // a key at some poll: INTERRUPT, view data, go
      spec.waiting_at = 1 + static_cast<int>(rng() % 6);
      spec.keys = "kvd\x1bg" + spec.keys;
    }
    SCOPED_TRACE(spec.program);
    skipped += Compare(spec);
    if (HasFailure()) break;
  }
  EXPECT_GT(skipped, 100000u);  // the accepted kinds did skip
}

TEST_F(FirstByteSkipTest, LargeTextsThatSwapGiveTheSameRun) {
  std::mt19937 rng(7);
  const char* programs[] = {
      "'ab' = 'X';",
      "'A-' case_sensitive :false end; '1' = '2';",
      "*(digits) length 2 + '-' = *3 + *1;",
  };
  for (const char* program : programs) {
    RunSpec spec;
    spec.program = program;
    spec.text = RandomText(rng, 300000);  // more than the pools hold
    SCOPED_TRACE(program);
    EXPECT_GT(Compare(spec), 0u);
  }
}

TEST_F(FirstByteSkipTest, WhichProgramsTheSkipAccepts) {
  struct Case {
    const char* program;
    bool usable;
  };
  const Case cases[] = {
      {"'colour' word = 'color';", true},
      {"'TODO' case_sensitive noshow :false end; (#n = #n + 1);", true},
      {"*(digits) length 4 + '-' = 'D';", true},
      {"'a' :true stop; 'b' :false lab; 'c'; lab: 'd';", true},
      {"($v = 'x'); begin: $v = 'y';", true},
      {"(#n = #n + 1); 'a';", false},   // a test runs in every pass
      {"'a'; :<+1>;", false},           // a move
      {"'' = '-';", false},             // an empty match
      {"* + 'a';", false},              // any byte leads
      {"*(digits) length(0..2) + 'a';", false},
      {"$num(#n) = 'N';", false},       // a call is read at every attempt
      {"'a'; :stop;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunSpec spec;
    spec.program = c.program;
    spec.text = std::string(3000, 'z') + "a-1";
    Outcome on;
    ASSERT_TRUE(Run(spec, true, &on));
    EXPECT_EQ(on.skipped > 0, c.usable) << on.skipped;
  }
  // A failing pass that loops (it would run for ever) is not planned.
  ResetAll();
  const char* loop = "x: 'a' :false x;";
  ASSERT_EQ(CompileProgram(loop, std::strlen(loop)), kOk);
  EXPECT_FALSE(PlanFirstByteSkip(g_program, g_program.first_statement).usable);
}

}  // namespace
}  // namespace vdx
