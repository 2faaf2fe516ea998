// The run loop over small programs: each case compiles a program, runs it
// through the per-file driver over a scratch file in batch options (no
// display, no confirmation, replacements and writes executed) and compares
// the file afterwards. Further tests cover the eof and empty-match guards,
// failure reports, window and variable switches and the key interrupt.
#include "exec/run_loop.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "console/console.h"
#include "console/run_state.h"
#include "exec/exec_hooks.h"
#include "exec/show_match.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/message_queue.h"
#include "language/parser.h"
#include "language/value.h"
#include "support/scratch_directory.h"
#include "exec/file_driver.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {
namespace {

constexpr PerformOptions kBatch = kExecuteReplace | kExecuteWrite;

// Reports only the first `waiting` keys as type-ahead, so a test can press
// one key during the run and answer the prompt it brings up with the next.
class InterruptKeyboard : public MemoryKeyboard {
 public:
  bool KeyWaiting() override { return waiting > 0 && KeysLeft() > 0; }
  int ReadKey() override {
    if (waiting > 0) --waiting;
    return MemoryKeyboard::ReadKey();
  }
  int waiting = 0;
};

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(60);  // a program that loops must not hang the test run
    ResetConsole();
    InstallConsoleBackends(&screen_, &keyboard_);
    ResetRunState();
    ResetRunLoop();
    ResetViewSettings();
    ResetWindows();
    ResetTextHooks();
    ResetMessageQueue();
    ResetCompiledProgram();
    ResetValues();
    InstallExecHooks();
    g_run.this_file_options = g_run.all_files_options = kBatch;
    g_run.backup_flag = 0;
    g_run.input_named = true;
  }
  void TearDown() override {
    (void)CloseWindow(-1);
    ResetWindows();
    ResetCompiledProgram();
    ResetValues();
    ResetConsole();
    ::alarm(0);
  }

  bool Compile(const std::string& program) {
    bool ok = CompileProgram(program.c_str(), program.size()) == kOk;
    EXPECT_TRUE(ok) << program << "\n" << Transcript();
    return ok;
  }

  // Runs the program over a file holding `text`; returns the file afterwards.
  std::string Run(const std::string& program, const std::string& text) {
    if (!Compile(program)) return "<compile error>";
    std::string path = dir_.Write("t.txt", text);
    EXPECT_EQ(ProcessFile(path), kOk);
    return test::ScratchDirectory::Read(path);
  }

  std::string Transcript() {
    FlushConsole();
    return screen_.Transcript(true);
  }

  int32_t Number(const char* name) {
    Value* v = FindNumberVariable(name);
    int32_t n = 0;
    EXPECT_TRUE(v != nullptr && GetNumber(*v, &n) == kOk) << name;
    return n;
  }
  std::string String(const char* name) {
    Value* v = FindStringVariable(name);
    std::string_view s;
    EXPECT_TRUE(v != nullptr && GetString(*v, &s) == kOk) << name;
    return std::string(s);
  }

  MemoryScreen screen_{80, 25};
  InterruptKeyboard keyboard_;
  test::ScratchDirectory dir_;
};

struct Case {
  const char* program;
  const char* text;
  const char* expected;
};

TEST_F(RunLoopTest, ProgramsOverText) {
  const Case cases[] = {
      {"'a' = 'b';", "banana", "bbnbnb"},
      {"'an' = 'AN';", "banana", "bANANa"},
      {"'a' = 1;", "banana", "bnn"},  // a number replacement removes the match
      {"*(digits) + '-' + *(digits) = *3 + '-' + *1;", "12-345 x", "345-12 x"},
      {"'x' + * + 'y' = '<' + *2 + '>';", "xaybxcy", "<a>b<c>"},
      {"'cat' word = 'dog';", "cat cats bobcat cat.", "dog cats bobcat dog."},
      // Statements before begin run once per file; without begin, every pass.
      {"(#n = #n + 1); begin: 'x' = $num(#n);", "xx", "11"},
      {"(#n = #n + 1); 'x' = $num(#n);", "xx", "12"},
      // Two searches in one pass, each where the previous one left.
      {"'a' = 'A' 'b' = 'B';", "abab ba", "ABAB BA"},
      // :end ends the pass at once; :stop the run; conditions on the hit flag.
      {"'a' = 'x'; :end; 'b' = 'y';", "ab", "xb"},
      {"'a' = 'x' :true stop;", "aaa", "xaa"},
      {"'a' :false next; '' = '['; next: 'b' = ']';", "abb", "a[]]"},
      // Column ranges count from 1.
      {"<3> 'a' = 'x';", "aaaa\naaaa", "aaxa\naaxa"},
      {"<3..> 'a' = 'x';", "aaaa\naaaa", "aaxx\naaxx"},
      {"<2..3> 'a' = 'x';", "aaaa", "axxa"},
      // Absolute and relative moves; the hit flag tells whether they arrived.
      {":<3>; '' = '|'; :stop;", "abcdef", "abc|def"},
      {":<++> :true bad; '' = '|'; :stop; bad: '' = '!'; :stop;", "abc", "abc|"},
      {":<100> :false far; :stop; far: '' = 'N'; :stop;", "abc", "abcN"},
      {":<++>; :<-->; '' = '^'; :stop;", "abc", "^abc"},
      {":<lines 2>; '' = '>'; :stop;", "a\nb\nc", "a\n>b\nc"},
      {":<lines +1>; :<lines +1>; '' = '>'; :stop;", "a\nb\nc", "a\nb\n>c"},
      {":<lines +5> :false short; :stop; short: '' = '$'; :stop;", "a\nb", "a\nb$"},
      {":<lines +50> :false short; :stop; short: '' = '$'; :stop;", "a\nb", "a\nb$"},
      {":<columns 3>; '' = '|'; :stop;", "abcdef", "ab|cdef"},
      {":<+4>; :<columns -2>; '' = '|'; :stop;", "abcdef", "ab|cdef"},
      {":<+300> :false short; '' = 'Y'; :stop; short: '' = 'N'; :stop;", "abc", "abcN"},
      {":<bytes 2>; :<-1>; '' = '|'; :stop;", "abc", "a|bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(Run(c.program, c.text), c.expected) << Transcript();
    ResetCompiledProgram();
    ResetValues();
    InstallExecHooks();
  }
}

TEST_F(RunLoopTest, WordChecksHoldAcrossBlocks) {
  // Every c stands between two b; a block that starts at a c must not make
  // it a word.
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "bc";
  EXPECT_EQ(Run("'c' word = 'X';", text), text);
  ResetCompiledProgram();
  ResetValues();
  std::string spaced;
  for (int i = 0; i < 20000; ++i) spaced += " c";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += " X";
  EXPECT_EQ(Run("'c' word = 'X';", spaced), expected);
}

TEST_F(RunLoopTest, EmptyMatchesGetOnePositionEach) {
  EXPECT_EQ(Run("'' = '-';", "ab"), "-a-b-");
  ResetCompiledProgram();
  ResetValues();
  EXPECT_EQ(Run("'' (#n = #n + 1);", "abc"), "abc");
  EXPECT_EQ(Number("#n"), 4);  // positions 0 to 3, once each
  ResetCompiledProgram();
  ResetValues();
  EXPECT_EQ(Run("*(digits) length(0..3) = '<' + *1 + '>';", "a12b"), "<>a<12><>b<>");
}

TEST_F(RunLoopTest, PassThatEndsWhereItBeganMovesOn) {
  // Without the guard the move back would retest position 0 for ever.
  EXPECT_EQ(Run("'a' :true <-1>; (#n = #n + 1);", "ab"), "ab");
  EXPECT_EQ(Number("#n"), 3);
}

TEST_F(RunLoopTest, EofSectionRunsOnceWhenItChangesNothing) {
  EXPECT_EQ(Run("'a' = 'b'; :end; eof: (#n = #n + 1);", "aa"), "bb");
  EXPECT_EQ(Number("#n"), 1);
}

TEST_F(RunLoopTest, EofSectionThatMovesKeepsRunning) {
  // The eof section goes back to the start once; the second time it stops.
  const char* program =
      "'a' = 'b'; :end; eof: (#n = #n + 1); (#n == 2) :true stop; :<-->; '' = '#';";
  EXPECT_EQ(Run(program, "ax"), "#bx");
  EXPECT_EQ(Number("#n"), 2);
}

TEST_F(RunLoopTest, EofWithStop) {
  EXPECT_EQ(Run("'a' = 'b'; :end; eof: '' = '!'; :stop;", "aa"), "bb!");
}

TEST_F(RunLoopTest, FailedReplacementKeepsTheTextAndStops) {
  EXPECT_EQ(Run("'b' = 'a'; 'x' = 'y' * 1001;", "bxb"), "axb");
  EXPECT_NE(Transcript().find("string too long\n"), std::string::npos) << Transcript();
  EXPECT_TRUE(g_run.stop);
}

TEST_F(RunLoopTest, FailedPatternOperandIsReported) {
  EXPECT_EQ(Run("$expand('a', 1001, ' ') = 'z';", "abc"), "abc");
  EXPECT_NE(Transcript().find("string too long\n"), std::string::npos) << Transcript();
}

TEST_F(RunLoopTest, FailedTestIsReported) {
  EXPECT_EQ(Run("'a' = 'b'; (1 / 0);", "aa"), "ba");
  EXPECT_NE(Transcript().find("invalid operation\n"), std::string::npos) << Transcript();
}

TEST_F(RunLoopTest, QueuedMessageIsReportedInsteadOfTheStatus) {
  std::string missing = dir_ / "missing.txt";
  EXPECT_EQ(Run("'a' = 'b'; (#w = #open('" + missing + "', 'r'));", "aa"), "ba");
  std::string t = Transcript();
  EXPECT_NE(t.find("file not found: " + missing + "\n"), std::string::npos) << t;
  EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(RunLoopTest, NoInputFilesThenNoSearchWindow) {
  g_run.input_named = false;
  ASSERT_TRUE(Compile("(#n = #n + 1); 'a';"));
  EXPECT_EQ(ProcessFile(std::nullopt), kOk);
  EXPECT_EQ(Number("#n"), 1);
  EXPECT_EQ(ProcessFile(std::nullopt), kOk);
  std::string t = Transcript();
  EXPECT_NE(t.find("no input files\n"), std::string::npos) << t;
  EXPECT_NE(t.find("no search window assigned\n"), std::string::npos) << t;
}

TEST_F(RunLoopTest, ProgramWithoutSearchesRunsOnceWithoutWindow) {
  g_run.input_named = false;
  ASSERT_TRUE(Compile("(#n = #n + 1);"));
  EXPECT_EQ(ProcessFile(std::nullopt), kOk);
  EXPECT_EQ(Number("#n"), 1);
}

TEST_F(RunLoopTest, SwitchToAnotherWindowRunsThere) {
  std::string other = dir_.Write("other.txt", "aaa");
  std::string program = "(#w = #open('" + other + "', 'w')); begin: :<window #w>; 'a' = 'x';";
  EXPECT_EQ(Run(program, "aaa"), "aaa");  // the main file is not touched
  ASSERT_EQ(CloseWindow(-1), kOk);
  EXPECT_EQ(test::ScratchDirectory::Read(other), "xxx");
}

TEST_F(RunLoopTest, VariableWindowEditsTheVariable) {
  EXPECT_EQ(Run("($v = 'aXa'); :<variable $v>; begin: 'a' = 'bb';", "main"), "main");
  EXPECT_EQ(String("$v"), "bbXbb");
}

TEST_F(RunLoopTest, SwitchToAWindowThatIsNotOpenClearsTheHitFlag) {
  EXPECT_EQ(Run(":<window 7> :false no; :stop; no: '' = 'N'; :stop;", "ab"), "Nab");
}

TEST_F(RunLoopTest, KeyInterruptShowsTheCmdPromptAndGoContinues) {
  keyboard_.waiting = 1;
  keyboard_.AddKeys("kg");  // k interrupts, g continues
  std::string text(3000, 'a');
  EXPECT_EQ(Run("'a' = 'b';", text), std::string(3000, 'b'));
  std::string t = Transcript();
  EXPECT_NE(t.find("INTERRUPT\n"), std::string::npos) << t;
  EXPECT_NE(t.find("cmd: "), std::string::npos) << t;
  EXPECT_EQ(g_run_loop.step_counter, -1);
}

TEST_F(RunLoopTest, ViewPromptOfTheCmdPromptSetsContextAndDisplay) {
  keyboard_.waiting = 1;
  // Interrupt; view: before 5, after 7 (Escape in a count returns), hex,
  // position; back; go.
  keyboard_.AddKeys("kv<5\r>7\rxd\x1b" "v>\x1bg");
  std::string text(2000, 'a');
  EXPECT_EQ(Run("'a' = 'b';", text), std::string(2000, 'b'));
  EXPECT_EQ(g_view.context_before, 5);
  EXPECT_EQ(g_view.context_after, 7);
  std::string t = Transcript();
  EXPECT_NE(t.find("view <nn / >nn / hex / ascii / data / ESC <5\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find("offset: 0x3e7 = 999\n62 62 62 62 62 61"), std::string::npos) << t;  // d, in hex
  EXPECT_EQ(keyboard_.KeysLeft(), 0u);
}

TEST_F(RunLoopTest, KeyInterruptQuitEndsTheRunAsAborted) {
  keyboard_.waiting = 1;
  keyboard_.AddKeys("kq");
  std::string text(3000, 'a');
  std::string after = Run("'a' = 'b';", text);
  EXPECT_TRUE(g_run.run_aborted);
  EXPECT_TRUE(g_run.file_cancelled);
  EXPECT_EQ(g_run.this_file_options & ~0x0C0C, 0);
  EXPECT_EQ(after, text);  // the cancelled file is not written
}

}  // namespace
}  // namespace vdx
