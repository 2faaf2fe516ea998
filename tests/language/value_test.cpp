// Values and variables: lookups and sharing, lazy first values (class
// strings and the environment), the string limit, `display`, self
// assignment, the class generation counter, element references and call
// evaluation.
#include "language/value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/run_state.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/expression.h"

namespace vdx {
namespace {

// Exercises values from creation through lookup, reading and assignment to the evaluation of
// calls. Tests create values in the global compiled program, read them with Read or GetString and
// change them with SetString, where the length limit, the class counter, display output and window
// updates take effect. Hooks supply match text and window text, and a test that needs them
// installs its own. Program and hooks are reset on both sides of a test, the run state only before
// it.
class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCompiledProgram();
    g_value_hooks = ValueHooks{};
    ResetRunState();
  }
  void TearDown() override {
    ResetCompiledProgram();
    g_value_hooks = ValueHooks{};
  }
};

// Returns a copy, so the result outlives later assignments to the value. A failed read is recorded
// but does not stop the test. Reading a call value runs its handler.
std::string Read(Value* v) {
  std::string_view s;
  EXPECT_EQ(GetString(*v, &s), kOk);
  return std::string(s);
}

// Gives the value a class but no text, so that the first read has to produce the text from the
// class.
Value* Predefined(std::string_view name, uint16_t klass) {
  Value* v = NewString(name);
  v->klass = klass;
  return v;
}

TEST_F(ValueTest, LookupsShareConstantsAndSkipCalls) {
  Value* count = NewNumber("#count", 0);
  EXPECT_EQ(FindNumberVariable("#count"), count);
  EXPECT_EQ(FindNumberVariable("#other"), nullptr);
  int32_t n = -1;
  ASSERT_EQ(GetNumber(*count, &n), kOk);
  EXPECT_EQ(n, 0);  // never assigned

  // An empty name makes a constant, which is found by its number instead of by a name.
  Value* seven = NewNumber("", 7);
  EXPECT_EQ(seven->number, 7);
  EXPECT_EQ(FindNumberConstant(7), seven);
  EXPECT_EQ(FindNumberConstant(8), nullptr);
  EXPECT_EQ(FindNumberConstant(0), nullptr);  // #count is a variable, not a constant

  Value* abc = NewString("", std::string_view("abc"));
  EXPECT_EQ(FindStringConstant("abc"), abc);
  EXPECT_EQ(FindStringConstant("ab"), nullptr);
  Value* empty = NewString("", std::string_view());
  EXPECT_EQ(FindStringConstant(""), empty);

  // Two calls of one function are two values, and lookups never find them.
  Value* call1 = NewStringCall("$upper");
  Value* call2 = NewStringCall("$upper");
  EXPECT_NE(call1, call2);
  EXPECT_EQ(FindStringVariable("$upper"), nullptr);
  // A call does not occupy its name: the lookup still fails, and a variable called #line can be
  // created next to it.
  NewNumberCall("#line");
  EXPECT_EQ(FindNumberVariable("#line"), nullptr);
  Value* line = NewNumber("#line", 0);
  EXPECT_EQ(FindNumberVariable("#line"), line);

  // The lists keep creation order.
  EXPECT_EQ(g_program.first_number, count);
  EXPECT_EQ(count->next, seven);
  EXPECT_EQ(g_program.first_string, abc);
}

TEST_F(ValueTest, StringVariableReadsEnvironmentUntilAssigned) {
  // The variable's name is looked up without its $ and in capitals: $vdxvaluetest_home reads
  // VDXVALUETEST_HOME.
  ASSERT_EQ(setenv("VDXVALUETEST_HOME", "/home/me", 1), 0);
  unsetenv("VDXVALUETEST_UNSET");
  Value* home = NewString("$vdxvaluetest_home");
  Value* unset = NewString("$vdxvaluetest_unset");
  EXPECT_EQ(Read(home), "/home/me");
  EXPECT_EQ(Read(unset), "");
  // Once given a string, the environment is not consulted again.
  ASSERT_EQ(setenv("VDXVALUETEST_UNSET", "late", 1), 0);
  // The first read found nothing and settled the value as empty, so the string set in the
  // environment since then is not seen.
  EXPECT_EQ(Read(unset), "");
  ASSERT_EQ(SetString(*home, "mine"), kOk);
  ASSERT_EQ(setenv("VDXVALUETEST_HOME", "/elsewhere", 1), 0);
  EXPECT_EQ(Read(home), "mine");
  // The environment belongs to the whole process, so the names are removed again for the tests
  // that follow.
  unsetenv("VDXVALUETEST_HOME");
  unsetenv("VDXVALUETEST_UNSET");
}

TEST_F(ValueTest, OverlongEnvironmentStringIsRefusedNotCut) {
  // One byte over the limit of 1000. The read fails with an empty view, yet the variable stays
  // usable, and an assignment replaces the environment text.
  ASSERT_EQ(setenv("VDXVALUETEST_LONG", std::string(1001, 'p').c_str(), 1), 0);
  Value* v = NewString("$vdxvaluetest_long");
  std::string_view s;
  EXPECT_EQ(GetString(*v, &s), kErrStringTooLong);
  EXPECT_TRUE(s.empty());
  ASSERT_EQ(SetString(*v, "short"), kOk);
  EXPECT_EQ(Read(v), "short");
  unsetenv("VDXVALUETEST_LONG");
}

TEST_F(ValueTest, ClassVariablesFirstValues) {
  // Capitals come before small letters; the comparison is exact, so the order matters as well as
  // the set.
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  EXPECT_EQ(Read(Predefined("letters", kClassLetters)), letters);
  EXPECT_EQ(Read(Predefined("digits", kClassDigits)), "0123456789");
  EXPECT_EQ(Read(Predefined("specials", kClassSpecials)),
            "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
  EXPECT_EQ(Read(Predefined("ws", kClassWhite)), "\t ");
  // This one gets its text on creation, unlike the variables made with Predefined.
  Value* nl = NewString("nl", std::string_view("\n"));
  nl->klass = kClassNewline;
  EXPECT_EQ(Read(nl), "\n");
  EXPECT_EQ(Read(Predefined("bol", kClassBol)), "");
  EXPECT_EQ(Read(Predefined("eol", kClassEol)), "");
  // Assigning a predefined variable changes what it means from then on.
  Value* digits = FindStringVariable("digits");
  ASSERT_EQ(SetString(*digits, "01"), kOk);
  EXPECT_EQ(Read(digits), "01");
}

TEST_F(ValueTest, StringLimitAndSelfAssignment) {
  Value* v = NewString("$v");
  ASSERT_EQ(SetString(*v, std::string(1000, 'a')), kOk);
  EXPECT_EQ(Read(v).size(), 1000u);
  ASSERT_EQ(SetString(*v, "old"), kOk);
  // A refused assignment leaves the old text in place.
  EXPECT_EQ(SetString(*v, std::string(1001, 'b')), kErrStringTooLong);
  EXPECT_EQ(Read(v), "old");
  // The view points into the variable's own text, so source and target of the assignment share
  // bytes. SetString has to cope with that: "old" without its first byte must become "ld".
  std::string_view own;
  ASSERT_EQ(GetString(*v, &own), kOk);
  ASSERT_EQ(SetString(*v, own), kOk);
  EXPECT_EQ(Read(v), "old");
  // Fetched again because the assignment before may have moved the bytes that the view pointed to.
  ASSERT_EQ(GetString(*v, &own), kOk);
  ASSERT_EQ(SetString(*v, own.substr(1)), kOk);  // overlapping bytes
  EXPECT_EQ(Read(v), "ld");
  ASSERT_EQ(SetString(*v, ""), kOk);
  EXPECT_EQ(Read(v), "");
}

TEST_F(ValueTest, ClassGenerationCountsAssignmentsOfClassVariables) {
  Value* in_class = NewString("$set");
  // With this flag, successful assignments raise the counter; $plain lacks it and leaves the
  // counter alone. From 1, the two assignments give 3, the refused one adds nothing, and letters
  // brings it to 4.
  in_class->flags |= kValueInClass;
  Value* plain = NewString("$plain");
  const uint32_t start = g_values.class_generation;
  EXPECT_EQ(start, 1u);
  ASSERT_EQ(SetString(*plain, "x"), kOk);
  EXPECT_EQ(g_values.class_generation, start);
  ASSERT_EQ(SetString(*in_class, "x"), kOk);
  ASSERT_EQ(SetString(*in_class, "y"), kOk);
  EXPECT_EQ(g_values.class_generation, start + 2);
  EXPECT_EQ(SetString(*in_class, std::string(1001, 'z')), kErrStringTooLong);
  EXPECT_EQ(g_values.class_generation, start + 2);
  // Patterns use the predefined class variables directly.
  Value* letters = Predefined("letters", kClassLetters);
  ASSERT_EQ(SetString(*letters, "ab"), kOk);
  EXPECT_EQ(g_values.class_generation, start + 3);
}

TEST_F(ValueTest, DisplayPrintsAndKeepsNothing) {
  MemoryScreen screen;
  MemoryKeyboard keyboard;
  // The console receives pointers to two locals, so they must outlive all printing in this test.
  InstallConsoleBackends(&screen, &keyboard);
  Value* display = Predefined("display", kClassDisplay);
  ASSERT_EQ(SetString(*display, "hello\n"), kOk);
  EXPECT_EQ(Read(display), "");
  ASSERT_EQ(SetString(*display, ""), kOk);
  // Only the output option is cleared. The assignment still succeeds, but "hidden" never reaches
  // the transcript.
  g_run.this_file_options = static_cast<PerformOptions>(kAllPerformOptions & ~kShowOutput);
  ASSERT_EQ(SetString(*display, "hidden\n"), kOk);
  g_run.this_file_options = kAllPerformOptions;
  ASSERT_EQ(SetString(*display, "again\n"), kOk);
  EXPECT_EQ(screen.Transcript(true), "hello\nagain\n");
  // Afterwards the screen switch is on and the log switch off.
  EXPECT_EQ(g_console.screen_switch, 1);
  EXPECT_EQ(g_console.log_switch, 0);
  // Even 1001 bytes are printed: display keeps nothing, so no limit applies.
  EXPECT_EQ(SetString(*display, std::string(1001, 'd')), kOk);
  ResetConsole();
}

// A text block for element references: "hello world", elements at 0..5 and 6..11.
Status ReadTestBlock(uint16_t start, uint16_t length, std::string* out) {
  *out = std::string("hello world").substr(start, length);
  return kOk;
}

TEST_F(ValueTest, ElementReferences) {
  // An element holds only the start and length of its match; the text itself comes through this
  // hook.
  g_value_hooks.read_match_text = ReadTestBlock;
  PatternElement second;
  second.matchStart = 6;
  second.matchLength = 5;
  PatternElement first;
  first.matchStart = 0;
  first.matchLength = 5;
  first.next = &second;

  // The reference takes its element number as a value, here a number constant. Numbers 0 and 1
  // both give the first element, 2 gives the second, and 3 runs past the end of the chain.
  auto ref = [](int32_t n) { return NewElementReference(NewNumber("", n)); };
  Value* r0 = ref(0);
  Value* r1 = ref(1);
  Value* r2 = ref(2);
  Value* r3 = ref(3);
  std::string_view s;
  EXPECT_EQ(GetString(*r1, &s), kErrElementNotFound);  // no replacement being built
  EXPECT_TRUE(s.empty());

  g_values.current_elements = &first;
  EXPECT_EQ(Read(r0), "hello");
  EXPECT_EQ(Read(r1), "hello");
  EXPECT_EQ(Read(r2), "world");
  EXPECT_EQ(GetString(*r3, &s), kErrElementNotFound);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(FindStringVariable("*"), nullptr);

  // A match longer than a string may hold is refused, not cut.
  g_value_hooks.read_match_text = [](uint16_t, uint16_t length, std::string* out) {
    out->assign(length, 'm');
    return kOk;
  };
  // The hook now returns as many bytes as asked, so the length alone decides: 1001 fails, 1000
  // passes. Though r2 was read before, the new length counts, as a reference fetches its text
  // again.
  second.matchLength = 1001;
  EXPECT_EQ(GetString(*r2, &s), kErrStringTooLong);
  second.matchLength = 1000;
  EXPECT_EQ(Read(r2).size(), 1000u);
  // Cleared before first and second go out of scope, or the global would point at dead elements.
  g_values.current_elements = nullptr;
}

std::string g_order;
// A handler delivers its result by storing it in the call value itself, which the read then
// returns. It gets the arguments in written order and passes on the first error.
Status Concatenate(Value& call, std::span<Value* const> args) {
  std::string result;
  for (Value* arg : args) {
    std::string_view s;
    if (Status st = GetString(*arg, &s)) return st;
    result += s;
  }
  return SetString(call, result);
}
// Logs its argument in g_order and returns it unchanged, which makes the order of evaluation
// visible. Needs at least one argument.
Status Mark(Value& call, std::span<Value* const> args) {
  std::string_view s;
  if (Status st = GetString(*args[0], &s)) return st;
  g_order += s;
  return SetString(call, s);
}

// An argument is an expression, not a bare value, so a single operand has to be wrapped in a term.
ExprTerm* OneTerm(Value* v) {
  ExprTerm* t = NewExprTerm();
  t->operand = v;
  return t;
}

TEST_F(ValueTest, CallsEvaluateArgumentsLastToFirst) {
  auto mark = [](std::string_view text) {
    Value* v = NewStringCall("$mark");
    v->handler = Mark;
    v->arguments = NewCallArguments();
    v->arguments->terms.push_back(OneTerm(NewString("", text)));
    return v;
  };
  Value* call = NewStringCall("$cat");
  call->handler = Concatenate;
  call->arguments = NewCallArguments();
  // The arguments are calls themselves, so evaluating each one leaves its letter in g_order.
  for (const char* text : {"a", "b", "c"}) call->arguments->terms.push_back(OneTerm(mark(text)));
  g_order.clear();
  // This read triggers the evaluation, so g_order can be checked only after it.
  EXPECT_EQ(Read(call), "abc");  // handler sees written order
  EXPECT_EQ(g_order, "cba");     // arguments evaluated from the last

  // A failing argument stops the call; the handler does not run and the
  // previous result stays.
  Value* bad = NewStringCall("$cat");
  bad->handler = Concatenate;
  bad->arguments = NewCallArguments();
  // No replacement is being built, so reading element 1 fails and serves as the bad argument.
  bad->arguments->terms.push_back(OneTerm(NewElementReference(NewNumber("", 1))));
  ASSERT_EQ(SetString(*bad, "previous"), kOk);
  std::string_view s;
  EXPECT_EQ(GetString(*bad, &s), kErrElementNotFound);
  // Looks at the field directly, since GetString would evaluate the call again.
  EXPECT_EQ(bad->text, "previous");
}

TEST_F(ValueTest, TemporariesAreOwnedByTheirHandle) {
  Value* v = NewString("$v", std::string_view("text"));
  ValueHandle copy;
  ASSERT_EQ(CopyToTemporary(*v, &copy), kOk);
  EXPECT_TRUE(copy.is_temporary());
  // The copy carries exactly these two flags.
  EXPECT_EQ(copy->flags, kValueRecord | kValueString);
  EXPECT_EQ(copy->text, "text");
  ASSERT_EQ(SetString(*copy, "changed"), kOk);
  EXPECT_EQ(v->text, "text");
  // Releasing a temporary also empties the handle.
  Release(copy);
  EXPECT_FALSE(copy);
  ValueHandle borrowed = ValueHandle::Borrow(v);
  Release(borrowed);  // a program value is never freed
  EXPECT_EQ(Read(v), "text");
  ValueHandle empty;
  Release(empty);

  int16_t low = 0;
  Value* n = NewNumber("#n", 0);
  // GetShort keeps the low 16 bits without a range error: 0x12348001 gives 0x8001, which is
  // -32767.
  ASSERT_EQ(SetNumber(*n, 0x12348001), kOk);
  ASSERT_EQ(GetShort(*n, &low), kOk);
  EXPECT_EQ(low, static_cast<int16_t>(0x8001));
}

// Windows on a variable: a changed window text is taken back before a read;
// an assignment puts the windows back at the start.
int g_updates = 0;
// The static flag lets only the first call report a change; later calls return false and leave the
// value's text as it is.
bool TakeChanged(const Value&, std::string* out) {
  static bool changed = true;
  if (!changed) return false;
  changed = false;
  *out = "edited";
  return true;
}
void CountUpdate(Value&) { ++g_updates; }

TEST_F(ValueTest, VariableWindowsHooks) {
  g_value_hooks.take_window_text = TakeChanged;
  g_value_hooks.update_windows = CountUpdate;
  Value* v = NewString("$v", std::string_view("start"));
  Value* other = NewString("$other", std::string_view("x"));
  v->window_count = 1;
  // Read first on purpose: other has no windows, and had it asked the hook, it would have taken
  // the single "edited" meant for v.
  EXPECT_EQ(Read(other), "x");
  EXPECT_EQ(Read(v), "edited");
  EXPECT_EQ(g_updates, 0);  // taking the window's text back does not reset it
  EXPECT_EQ(Read(v), "edited");
  // Only v has a window, so the two assignments cause one update.
  ASSERT_EQ(SetString(*v, "new"), kOk);
  ASSERT_EQ(SetString(*other, "y"), kOk);
  EXPECT_EQ(g_updates, 1);
}

}  // namespace
}  // namespace vdx
