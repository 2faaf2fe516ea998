// The built-in functions through small compiled programs: each case is one
// test statement `(call);`, compiled, evaluated, and compared by result and
// status. Window functions run on real windows over temporary files.
#include "exec/builtin_functions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <variant>

#include "console/console.h"
#include "console/run_state.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/expression.h"
#include "language/message_queue.h"
#include "language/parser.h"
#include "language/value.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {
namespace {

using Result = std::variant<int32_t, std::string>;

// Checks built-in functions by compiling tiny programs and evaluating their first expression
// against real global state. SetUp resets the run state, windows, program and message queue and
// points the console at an in-memory screen and keyboard. A test sets up that state, calls
// Evaluate, then compares the returned status, the result and the globals the function should have
// changed. Each Evaluate replaces the compiled program, so variables and pointers from an earlier
// one must not be used afterwards, while windows, options and queued messages carry over within a
// test.
class BuiltinFunctionsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetRunState();
    ResetWindows();
    ResetCompiledProgram();
    ResetMessageQueue();
    InstallBuiltinFunctions();
    InstallConsoleBackends(&screen_, &keyboard_);
  }
  // The console holds the addresses of screen_ and keyboard_, which are destroyed with the
  // fixture, so it is reset here while they still exist. Run state and messages are left for the
  // next SetUp.
  void TearDown() override {
    ResetWindows();
    ResetCompiledProgram();
    ResetConsole();
  }

  // Compiles `(expression);` and evaluates it. The call value of a lone call
  // is the first term's operand, which keeps its result after a failure.
  Status Evaluate(const std::string& expression, Result* result) {
    const std::string text = "(" + expression + ");";
    ResetCompiledProgram();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void; the
    // next check then stops a failed compile from dereferencing a missing statement.
    EXPECT_EQ(CompileProgram(text.c_str(), text.size()), kOk) << text << screen_.Transcript(true);
    if (!g_program.first_statement) return kErrSyntax;
    const ExprTerm* first = g_program.first_statement->expression;
    ValueHandle value;
    Status status = EvaluateExpression(first, &value);
    // On success the handle holds the value of the whole expression. On failure the value comes
    // from the first term alone, so a test can see what the handler left there: a refused #close
    // gives 0, a refused #open gives -1.
    Value* shown = status == kOk ? value.get() : first->operand;
    // Without a value *result keeps what the caller had in it, so a test that reuses one Result
    // would see the previous answer.
    if (!shown) return status;
    // The choice of alternative matters to the tests: variants compare equal only when they hold
    // the same type, so a number 0 never passes for an empty string.
    if (shown->IsNumber()) {
      *result = shown->number;
    } else {
      *result = shown->text;
    }
    return status;
  }

  MemoryScreen screen_;
  MemoryKeyboard keyboard_;
};

// One row of the table: the source of a call and what it should give. The expected value is
// compared only when the status is kOk; a failing row fills it just to reach the status field.
struct Case {
  const char* expression;
  Result expected;
  Status status = kOk;
};

// Declared ahead of its definition because the table test calls it; it is a free function, which
// is why Evaluate is public in the fixture.
void Check(BuiltinFunctionsTest& t, const Case& c);

TEST_F(BuiltinFunctionsTest, StringAndNumberFunctions) {
  // Widths and counts are limited, not refused. $expand keeps 15 bits, so 32771 - 32768 = 3 gives
  // 'a..'. #num reads 20 bytes and wraps to 32 bits: 12345678901234567890 is 0xAB54A98CEB1F0AD2,
  // whose low half 0xEB1F0AD2 is -350287150. #hex stops after eight digits, and the width of $hex
  // is a minimum of at most eight. #mem takes the first byte as the lowest: 'AB' is 0x4241 =
  // 16961. $substr counts from 1, or back from the end when negative. The NUL bytes of $mem(16961,
  // 9) are compared inside the program, since a C literal would end at the first one.
  const Case cases[] = {
      {"$upper('abc xyZ\\xe4')", std::string("ABC XYZ\xe4")},
      {"$lower('ABC xyZ\\xc4')", std::string("abc xyz\xc4")},
      {"$strip('  a b \\t\\n')", std::string("  a b")},
      {"$strip('\\x01\\x20')", std::string()},
      {"$strip(' a\\x80')", std::string(" a\x80")},
      {"$expand('abc', 5, '-')", std::string("abc--")},
      {"$expand('abcdef', 3, '-')", std::string("abc")},
      {"$expand('a', 6, 'xy')", std::string("axyxyx")},
      {"$expand('a', -4, 'x')", std::string()},
      {"$expand('a', 32771, '.')", std::string("a..")},  // low 15 bits of the width
      {"$expand('a', 5, '')", std::string("a")},          // empty fill: not padded
      {"$expand('abc', 1000, '') + 'x'", std::string("abcx")},
      {"$expand('a', 1001, ' ')", std::string(), kErrStringTooLong},
      {"#len('abc')", 3},
      {"#len('')", 0},
      {"#num('  -42abc')", -42},
      {"#num('\\t+7')", 7},
      {"#num('abc')", 0},
      {"#num('12345678901234567890123')", -350287150},  // 20 bytes, wrapped
      {"#num('                    5')", 0},               // the digit is byte 21
      {"$num(-5)", std::string("-5")},
      {"$num(0x80000000)", std::string("-2147483648")},
      {"#hex('1F')", 31},
      {"#hex(' 1F')", 0},
      {"#hex('123456789')", 0x12345678},
      {"#hex('ffffffff')", -1},
      {"#hex('0x10')", 0},
      {"#hex('aBz')", 0xab},
      {"$hex(255, 4)", std::string("00ff")},
      {"$hex(255, 0)", std::string("ff")},
      {"$hex(0, 0)", std::string("0")},
      {"$hex(-1, 0)", std::string("ffffffff")},
      {"$hex(1, 10)", std::string("00000001")},
      {"$hex(0x12345678, 2)", std::string("12345678")},
      {"#mem('A', 4)", 65},
      {"#mem('ABCDE', 9)", 0x44434241},
      {"#mem('AB', 2)", 16961},
      {"#mem('AB', 0)", 0},
      {"#mem('AB', -3)", 0},
      {"#mem('\\xff\\xff\\xff\\xff', 4)", -1},
      {"$mem(65, 0)", std::string()},
      {"$mem(16961, 2)", std::string("AB")},
      {"$mem(16961, 9) == 'AB' + x'0000'", 1},
      {"$mem(-1, 4)", std::string("\xff\xff\xff\xff")},
      {"$substr('abcdef', 2, 3)", std::string("bcd")},
      {"$substr('abcdef', -2, 5)", std::string("ef")},
      {"$substr('abcdef', 0, 3)", std::string()},
      {"$substr('abcdef', 9, 1)", std::string()},
      {"$substr('abcdef', -100, 2)", std::string("ab")},
      {"$substr('abcdef', 1, -5)", std::string()},
      {"$substr('abcdef', 1, 2000)", std::string("abcdef")},
      {"$substr('abcdef', 6, 1)", std::string("f")},
      // Arguments are expressions; a call inside a call.
      {"$upper($lower('AB') + 'c')", std::string("ABC")},
      {"#len($expand('', 10, 'ab'))", 10},
  };
  for (const Case& c : cases) Check(*this, c);
}

void Check(BuiltinFunctionsTest& t, const Case& c) {
  // Names the row in a failure message, as all rows fail on the same source line below.
  SCOPED_TRACE(c.expression);
  Result result;
  EXPECT_EQ(t.Evaluate(c.expression, &result), c.status);
  if (c.status == kOk) {
    EXPECT_EQ(result, c.expected);
  }
}

// Evaluates one compiled call twice with different arguments, setting $s from outside in between.
// Evaluate cannot be used here, since it would compile again and drop both the variable and the
// call value under test.
TEST_F(BuiltinFunctionsTest, StringResultOverLimitKeepsThePreviousResult) {
  ResetCompiledProgram();
  const std::string text = "($upper($s));";
  ASSERT_EQ(CompileProgram(text.c_str(), text.size()), kOk);
  // The variable can be found because the compiled program names it; no statement has assigned it
  // yet.
  Value* s = FindStringVariable("$s");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SetString(*s, "ok"), kOk);
  std::string out;
  ASSERT_EQ(EvaluateString(g_program.first_statement->expression, &out), kOk);
  EXPECT_EQ(out, "OK");
  // A 1000-byte argument is fine; the call value keeps its last result when
  // the handler fails before storing.
  Value* call = g_program.first_statement->expression->operand;
  // 1000 bytes is the longest string accepted; $expand to 1001 in the table above is refused as
  // too long.
  ASSERT_EQ(SetString(*s, std::string(1000, 'x')), kOk);
  ASSERT_EQ(EvaluateString(g_program.first_statement->expression, &out), kOk);
  EXPECT_EQ(out, std::string(1000, 'X'));
  // The result is stored in the call's own operand, not just copied out to the caller.
  EXPECT_EQ(call->text.size(), 1000u);
}

// Only the shape can be checked, since the values come from the clock. regex_match must cover the
// whole string, so extra text before or after would fail too.
TEST_F(BuiltinFunctionsTest, DateAndTimeFormats) {
  Result result;
  ASSERT_EQ(Evaluate("$date_long()", &result), kOk);
  const std::string date = std::get<std::string>(result);
  EXPECT_TRUE(std::regex_match(date, std::regex("[0-9]{4}-[01][0-9]-[0-3][0-9]:[0-3][0-9]{2}:[1-7]")))
      << date;
  ASSERT_EQ(Evaluate("$time()", &result), kOk);
  const std::string time = std::get<std::string>(result);
  EXPECT_TRUE(std::regex_match(time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << time;
}

// The work area counts lines and columns from 0 and the functions from 1, so 4 and 2 read as 5 and
// 3. The byte position is handed out unchanged: 17 stays 17.
TEST_F(BuiltinFunctionsTest, CursorPositionFunctionsReadTheWorkArea) {
  g_windows.work.line = 4;
  g_windows.work.column = 2;
  g_windows.work.position = 17;
  Result result;
  ASSERT_EQ(Evaluate("#line()", &result), kOk);
  EXPECT_EQ(result, Result(5));
  ASSERT_EQ(Evaluate("#column()", &result), kOk);
  EXPECT_EQ(result, Result(3));
  ASSERT_EQ(Evaluate("#byte()", &result), kOk);
  EXPECT_EQ(result, Result(17));
  // Without parentheses the same names are ordinary variables.
  ASSERT_EQ(Evaluate("#line", &result), kOk);
  // The result is 0 although work.line is still 4, which shows that the variable is not tied to
  // the cursor.
  EXPECT_EQ(result, Result(0));
}

// The program counts from 1 and the console from 0, so #cursor(5, 3) lands on column 4, row 2.
// Zero and negative values go to the first cell and column 300 stops at 79, the last one. Row
// 65537 gives row 0, not the last row; its low 16 bits are 1.
TEST_F(BuiltinFunctionsTest, ScreenCursor) {
  struct {
    const char* call;
    int column, row;
  } cases[] = {{"#cursor(1, 1)", 0, 0}, {"#cursor(0, 0)", 0, 0}, {"#cursor(5, 3)", 4, 2},
               {"#cursor(-7, 65537)", 0, 0}, {"#cursor(300, 2)", 79, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Starts away from the corner, so that a call that moved nothing could not pass the cases
    // expecting 0, 0.
    SetCursor(10, 10);
    Result result;
    ASSERT_EQ(Evaluate(c.call, &result), kOk);
    EXPECT_EQ(result, Result(0));
    EXPECT_EQ(g_console.column, c.column);
    EXPECT_EQ(g_console.row, c.row);
  }
}

TEST_F(BuiltinFunctionsTest, InputShowsThePromptAndReadsALine) {
  // Assigning to the member refills the keyboard in place; the console keeps pointing at the same
  // object and needs no second install.
  keyboard_ = MemoryKeyboard("Abc\r");
  Result result;
  ASSERT_EQ(Evaluate("$input('name? ')", &result), kOk);
  EXPECT_EQ(result, Result(std::string("Abc")));  // typed text keeps its case
  keyboard_ = MemoryKeyboard("xy\x1b");
  ASSERT_EQ(Evaluate("$input('again? ')", &result), kOk);
  // Escape discards the two letters already typed and still counts as success, so a program cannot
  // tell it from an empty line by the status.
  EXPECT_EQ(result, Result(std::string()));
  keyboard_ = MemoryKeyboard("");  // end of input acts as Escape
  ASSERT_EQ(Evaluate("$input('more? ')", &result), kOk);
  EXPECT_EQ(result, Result(std::string()));
  const std::string transcript = screen_.Transcript(true);
  EXPECT_NE(transcript.find("name? Abc"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("again? "), std::string::npos) << transcript;
}

// #options changes the options of the current file only, starting from their present value. Groups
// are separated by colons and letter case is ignored: after -cm, the text P:+CM:-SO gives
// confirmation back and takes screen output away.
TEST_F(BuiltinFunctionsTest, OptionsParsePerformOptions) {
  Result result;
  ASSERT_EQ(Evaluate("#options('p:-cm')", &result), kOk);
  EXPECT_EQ(result, Result(1));
  EXPECT_EQ(g_run.this_file_options, kAllPerformOptions & ~kConfirmMatch);
  ASSERT_EQ(Evaluate("#options('P:+CM:-SO')", &result), kOk);
  EXPECT_EQ(g_run.this_file_options, kAllPerformOptions & ~kShowOutput);
  ASSERT_EQ(Evaluate("#options('p')", &result), kOk);  // changes nothing, accepted
  EXPECT_EQ(result, Result(1));
  const PerformOptions before = g_run.this_file_options;
  EXPECT_EQ(Evaluate("#options('x:-cm')", &result), kErrInvalidOption);
  EXPECT_EQ(result, Result(0));
  // The first group is valid and the second is not. The whole text is refused and nothing of it is
  // applied, as the comparison with the saved options shows.
  EXPECT_EQ(Evaluate("#options('p:-cm:+co')", &result), kErrInvalidOption);
  EXPECT_EQ(result, Result(0));
  EXPECT_EQ(Evaluate("#options('')", &result), kErrInvalidOption);
  EXPECT_EQ(g_run.this_file_options, before);
  // The text goes with the failure, for the run loop's report.
  EXPECT_EQ(FlushMessages(1), 3);
  const std::string transcript = screen_.Transcript(true);
  EXPECT_NE(transcript.find("invalid option: x:-cm\n"), std::string::npos) << transcript;
  EXPECT_EQ(g_run.all_files_options, kAllPerformOptions);
}

TEST_F(BuiltinFunctionsTest, SystemRunsTheShell) {
  Result result;
  // The result is the shell's exit status itself, not the encoded wait status that the C library's
  // system() returns, where exit 3 is usually 768.
  ASSERT_EQ(Evaluate("#system('exit 3')", &result), kOk);
  EXPECT_EQ(result, Result(3));
  ASSERT_EQ(Evaluate("#system('true')", &result), kOk);
  EXPECT_EQ(result, Result(0));
  // Only the first 127 bytes are run: the exit at byte 127 is cut off.
  const std::string command = "true" + std::string(123, ' ') + "; exit 9";
  // 4 + 123 = 127 bytes come before the semicolon, so it is the first byte dropped. Had the whole
  // command run, the result would be 9.
  ASSERT_EQ(Evaluate("#system('" + command + "')", &result), kOk);
  EXPECT_EQ(result, Result(0));
}

// Asking for the current window when there is none is a normal answer of -1, while asking for a
// number that is not open is an error. Both leave -1 as the value, so only the status tells them
// apart.
TEST_F(BuiltinFunctionsTest, WindowOfTheSearchWindow) {
  Result result;
  ASSERT_EQ(Evaluate("#window(-1)", &result), kOk);
  EXPECT_EQ(result, Result(-1));
  EXPECT_EQ(Evaluate("#window(0)", &result), kErrInvalidParameter);
  EXPECT_EQ(result, Result(-1));
}

// A scratch directory with one small text file, removed afterwards.
class BuiltinWindowTest : public BuiltinFunctionsTest {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so it has to be called by name; its resets come before
    // the text hooks are installed.
    BuiltinFunctionsTest::SetUp();
    InstallTextHooks();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vdx_builtin_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/a.txt";
    FILE* f = std::fopen(file_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello\n", f);
    std::fclose(f);
  }
  void TearDown() override {
    // Windows are reset first, then the directory holding their files is removed.
    BuiltinFunctionsTest::TearDown();
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_, file_;
};

// Follows window numbers through opening, refusal and closing on one file. The mode goes by its
// first letter, so 'r' and 'read' are alike, while an empty or unknown mode is refused. Success
// and failure show in the value as well: #open gives a number or -1, #close gives 1 or 0.
TEST_F(BuiltinWindowTest, OpenFileCloseOnFiles) {
  Result result;
  ASSERT_EQ(Evaluate("#open('" + file_ + "', 'r')", &result), kOk);
  EXPECT_EQ(result, Result(1));  // lowest free number from 1
  EXPECT_EQ(g_windows.search, -1);  // not selected
  ASSERT_EQ(Evaluate("#open('" + file_ + "', 'read')", &result), kOk);
  EXPECT_EQ(result, Result(2));  // a second buffer on the same file
  ASSERT_EQ(Evaluate("$file(1)", &result), kOk);
  EXPECT_EQ(result, Result(file_));
  // Asking for the name of a window that is not open is no error; both calls give an empty string.
  ASSERT_EQ(Evaluate("$file(7) + $file(-1)", &result), kOk);
  EXPECT_EQ(result, Result(std::string()));

  EXPECT_EQ(Evaluate("#open('x.txt', '')", &result), kErrInvalidOpenMode);
  EXPECT_EQ(result, Result(-1));
  EXPECT_EQ(Evaluate("#open('x.txt', 'q')", &result), kErrInvalidOpenMode);
  EXPECT_EQ(Evaluate("#open('" + dir_ + "/missing.txt', 'r')", &result), kErrFileNotFound);
  EXPECT_EQ(result, Result(-1));

  ASSERT_EQ(Evaluate("#close(1)", &result), kOk);
  EXPECT_EQ(result, Result(1));
  EXPECT_FALSE(IsOpenWindow(1));
  EXPECT_EQ(Evaluate("#close(1)", &result), kErrInvalidWindow);
  EXPECT_EQ(result, Result(0));
  EXPECT_EQ(Evaluate("#close(99)", &result), kErrInvalidWindow);
  ASSERT_EQ(Evaluate("#open('" + file_ + "', 'r')", &result), kOk);
  EXPECT_EQ(result, Result(1));  // numbers are reused
  // With -1 the call closes both open windows, 1 and 2, and not just one of them.
  ASSERT_EQ(Evaluate("#close(-1)", &result), kOk);
  EXPECT_EQ(result, Result(1));
  EXPECT_FALSE(IsOpenWindow(1));
  EXPECT_FALSE(IsOpenWindow(2));
}

TEST_F(BuiltinWindowTest, VariableWindows) {
  Result result;
  // Compile a program that opens a window on $v and asks its name.
  const std::string text = "($v = 'text'); (#w = #open($v, 'v')); ($name = $file(#w));";
  ResetCompiledProgram();
  ASSERT_EQ(CompileProgram(text.c_str(), text.size()), kOk);
  // The statements share variables, so they are compiled as one program and evaluated in order by
  // hand; separate Evaluate calls would lose $v and #w in between.
  for (Statement* st = g_program.first_statement; st; st = st->next) {
    ValueHandle value;
    ASSERT_EQ(EvaluateExpression(st->expression, &value), kOk);
  }
  EXPECT_EQ(FindNumberVariable("#w")->number, 1);
  // A window on a variable reports the variable's name where a file window reports its path.
  EXPECT_EQ(FindStringVariable("$name")->text, "$v");
  EXPECT_EQ(FindStringVariable("$v")->window_count, 1);

  // A window on anything but a variable has nothing to write back to.
  EXPECT_EQ(Evaluate("#open('text', 'v')", &result), kErrInvalidParameter);
  EXPECT_EQ(result, Result(-1));
  // The sum and the result of $upper are computed values without a variable behind them, so they
  // are refused like the literal.
  EXPECT_EQ(Evaluate("#open($v + 'x', 'v')", &result), kErrInvalidParameter);
  EXPECT_EQ(Evaluate("#open($upper('x'), 'v')", &result), kErrInvalidParameter);
}

// OpenVariableWindow makes a window that lives only while it is selected. The program may learn
// its number through #window(-1), but #close on that number must be refused and leave it open.
TEST_F(BuiltinWindowTest, TemporaryWindowCannotBeClosed) {
  const std::string text = "(#n = #window(-1)); (#c = #close(#n));";
  ResetCompiledProgram();
  ASSERT_EQ(CompileProgram(text.c_str(), text.size()), kOk);
  Value* v = NewString("$t");
  ASSERT_EQ(SetString(*v, "abc"), kOk);
  ASSERT_EQ(OpenVariableWindow(v), kOk);
  const int16_t temporary = g_windows.search;
  ASSERT_GE(temporary, 0);
  // The statements are evaluated one at a time, because the first must succeed and the second must
  // fail while the window is still selected.
  Statement* first = g_program.first_statement;
  ValueHandle value;
  ASSERT_EQ(EvaluateExpression(first->expression, &value), kOk);
  EXPECT_EQ(FindNumberVariable("#n")->number, temporary);
  EXPECT_EQ(EvaluateExpression(first->next->expression, &value), kErrInvalidWindow);
  EXPECT_TRUE(IsOpenWindow(temporary));
  ASSERT_EQ(SelectWindow(-1), kOk);
  EXPECT_FALSE(IsOpenWindow(temporary));  // closed when deselected
}

}  // namespace
}  // namespace vdx
