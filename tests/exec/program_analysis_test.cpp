// Program analysis: a table of programs with the answer each must get,
// file-independent or not (and why), and whether it asks for keys; a
// second table with whether the text streams (and why not).
#include "exec/program_analysis.h"

#include <gtest/gtest.h>

#include <string>

#include "language/parser.h"
#include "language/value.h"

namespace vdx {
namespace {

struct Case {
  const char* program;
  FileDependence dependence;
  const char* name;  // the variable or function named, when dependent
  bool reads_keys;
};

constexpr auto kNone = FileDependence::kNone;
constexpr auto kRead = FileDependence::kCarriedRead;

const Case kCases[] = {
    // Nothing kept: plain replacements, functions of the text, constants,
    // the environment through a variable nobody assigns, the time shown.
    {"'a' = 'b';", kNone, "", false},
    {"'x' + *(-nl) = $upper($substr('ab', 1, 1)) + $num(#line());", kNone, "", false},
    {"(display = $home + $time() + nl);", kNone, "", false},
    {"(#exit_code = 3);", kNone, "", false},
    // Assigned before every read, on every way through the program.
    {"(#n = 0); begin: 'a' :false other; (#n = #n + 1); other: (display = $num(#n));", kNone, "", false},
    {"($v = 'a'); :false other; ($v = 'b'); other: $v = 'c';", kNone, "", false},
    {"'k' *(digits) > $d = $d + $d;", kNone, "", false},
    {"'k' *(digits) > #p = $num(#p);", kNone, "", false},
    {"(#a = #b = 1); (display = $num(#a + #b));", kNone, "", false},
    // A begin section runs once per file, each pass after it keeps its values.
    {"(#c = 0); begin: 'x' :false other; (#c = #c + 1); other:; eof: (#exit_code = #c); :stop;", kNone, "",
     false},
    // Read before assigned: on the first pass, in the same statement, on a
    // way that skips the assignment, through a capture that may not run.
    {"(#n = #n + 1);", kRead, "#n", false},
    {"(display = $last); 'x' *(letters) > $last;", kRead, "$last", false},
    {"'a' :false other; (#t = 1); other: (display = $num(#t));", kRead, "#t", false},
    {"'k' *(digits) > $d; (display = $d);", kRead, "$d", false},
    {"'k' *(digits) >> $all;", kRead, "$all", false},
    {"(#exit_code = #exit_code + 1);", kRead, "#exit_code", false},
    {"begin: (display = $num(#c)); (#c = 1);", kRead, "#c", false},
    {"eof: (display = $num(#seen)); :stop; 'x' :false other; (#seen = 1); other:;", kRead, "#seen", false},
    {"'a' *(-nl) > $w = 'x'; 'b' = $w;", kRead, "$w", false},
    // Nothing after an unconditional jump back runs, so nothing there reads.
    {"(#i = 1); :begin; (display = $num(#j)); (#j = 2);", kNone, "", false},
    {"'x' :<+#step>; (#step = 1);", kRead, "#step", false},
    // Functions that reach beyond the file.
    {"(#w = #open('notes.txt', 'w'));", FileDependence::kOpensWindow, "#open", false},
    {"(#r = #close(0));", FileDependence::kOpensWindow, "#close", false},
    {"(#r = #system('true'));", FileDependence::kRunsCommand, "#system", false},
    {"(#r = #options('p:b'));", FileDependence::kSetsOptions, "#options", false},
    {"($list = 'a'); :<variable $list>;", FileDependence::kVariableWindow, "$list", false},
    // Keys, file-independent or not.
    {"'a' show;", kNone, "", true},
    {"($name = $input('name? '));", kNone, "", true},
    {"(display = $input('x')); (#k = #k + 1);", kRead, "#k", true},
};

TEST(ProgramAnalysisTest, JudgesEachProgram) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    ResetCompiledProgram();
    const std::string text = c.program;
    ASSERT_EQ(CompileProgram(text.c_str(), text.size()), kOk);
    const ProgramAnalysis analysis = AnalyzeProgram(g_program);
    EXPECT_EQ(analysis.dependence, c.dependence);
    EXPECT_EQ(analysis.dependence_name, c.name);
    EXPECT_EQ(analysis.FileIndependent(), c.dependence == kNone);
    EXPECT_EQ(analysis.reads_keys, c.reads_keys);
  }
  ResetCompiledProgram();
}

struct StreamCase {
  const char* program;
  StreamBlocker blocker;
};

constexpr auto kStreams = StreamBlocker::kNone;
constexpr auto kBack = StreamBlocker::kMovesBack;

const StreamCase kStreamCases[] = {
    // Searches, tests, reads of the place, forward moves by constants.
    {"'a' = 'b';", kStreams},
    {"'a' show; 'x' + *(-nl) > $w = $w + $num(#line()) + $num(#column()) + $num(#byte());", kStreams},
    {"($n = $input('n? ')); :true stop; begin: 'a' :false end; :<+0>; :<+300>;", kStreams},
    {"'a' :true <lines +1>; 'b' :true <lines +40>; 'c' :true <++>;", kStreams},
    // Moves that may go back: '-', absolute, the start, columns, no lines
    // (the start of the line), a count that is not a constant.
    {"'a' :true <-1>;", kBack},
    {"'a' :true <120>;", kBack},
    {"'a' :true <-->;", kBack},
    {"'a' :true <columns +1>;", kBack},
    {"'a' :true <columns 3>;", kBack},
    {"'a' :true <lines +0>;", kBack},
    {"'a' :true <lines 2>;", kBack},
    {"(#step = 4); 'a' :true <+#step>;", kBack},
    // Other cursors, other programs, other options.
    {"(#w = #window(-1)); :<window #w>;", StreamBlocker::kSwitchesWindow},
    {"($list = 'a'); :<variable $list>;", StreamBlocker::kSwitchesWindow},
    {"(#w = #open('notes.txt', 'w'));", StreamBlocker::kOpensWindow},
    {"(#r = #close(0));", StreamBlocker::kOpensWindow},
    {"(#r = #system('true'));", StreamBlocker::kRunsCommand},
    {"'x' :false end; (#r = #options('p:b'));", StreamBlocker::kSetsOptions},
};

TEST(ProgramAnalysisTest, JudgesWhetherATextStreams) {
  for (const StreamCase& c : kStreamCases) {
    SCOPED_TRACE(c.program);
    ResetCompiledProgram();
    const std::string text = c.program;
    ASSERT_EQ(CompileProgram(text.c_str(), text.size()), kOk);
    const ProgramAnalysis analysis = AnalyzeProgram(g_program);
    EXPECT_EQ(analysis.stream_blocker, c.blocker);
    EXPECT_EQ(analysis.Streams(), c.blocker == kStreams);
  }
  ResetCompiledProgram();
}

}  // namespace
}  // namespace vdx
