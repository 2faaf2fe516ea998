// Type check and evaluation of expression lists: the operator and precedence
// table, wrap-around, shifts, division, string operators and ranges,
// comparisons, assignment, the decided choices, and the release of
// temporaries on failure.
#include "language/expression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <variant>

#include "console/console.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/operator_code.h"
#include "language/parser.h"
#include "language/value.h"

namespace vdx {
namespace {

// One term of a hand-built list: an operand (value or sub-list), the
// operator after it, and unary marks.
struct T {
  // Either value or sub is set, never both: N, S and V fill value and leave sub null, and P does
  // the reverse.
  Value* value = nullptr;
  ExprTerm* sub = nullptr;
  uint16_t op = 0;
  // The marks belong to this operand, while op is the operator that follows it. N(5, kOpPlus,
  // kTermNegate) therefore reads "-5 +".
  uint16_t marks = 0;
};

// Links the terms in reading order and returns the first, or null for an empty list. The last term
// keeps op 0, which tells the reader of the list that no operator follows.
ExprTerm* List(std::initializer_list<T> items) {
  ExprTerm* first = nullptr;
  ExprTerm* last = nullptr;
  for (const T& item : items) {
    ExprTerm* term = NewExprTerm();
    term->operand = item.value;
    term->sub = item.sub;
    // One word holds the operator code, the unary marks and the parenthesis flag together. The
    // flag is derived from sub, so a case cannot build a sub-list and forget to mark it.
    term->op = static_cast<uint16_t>(item.op | item.marks | (item.sub ? kTermParenthesised : 0));
    if (last) last->next = term;
    else first = term;
    last = term;
  }
  return first;
}

// Looks for an existing constant first, so equal numbers share one record. The assignment test
// relies on this when it calls Num(1) again to see whether evaluation changed the constant.
Value* Num(int32_t n) {
  Value* v = FindNumberConstant(n);
  return v ? v : NewNumber("", n);
}
Value* Str(std::string_view s) {
  Value* v = FindStringConstant(s);
  return v ? v : NewString("", s);
}
// A second call with the same name returns the same variable, so a test can name it again without
// passing the pointer around. A new one starts at 0.
Value* NumVar(std::string_view name) {
  Value* v = FindNumberVariable(name);
  return v ? v : NewNumber(name, 0);
}
Value* StrVar(std::string_view name) {
  Value* v = FindStringVariable(name);
  return v ? v : NewString(name);
}

// N, S, V and P each make one term: a number constant, a string constant, a given value or a
// parenthesised sub-list. With the default op of 0 the term is the last of its list.
T N(int32_t n, uint16_t op = 0, uint16_t marks = 0) { return {Num(n), nullptr, op, marks}; }
T S(std::string_view s, uint16_t op = 0, uint16_t marks = 0) { return {Str(s), nullptr, op, marks}; }
T V(Value* v, uint16_t op = 0, uint16_t marks = 0) { return {v, nullptr, op, marks}; }
T P(ExprTerm* sub, uint16_t op = 0, uint16_t marks = 0) { return {nullptr, sub, op, marks}; }

// Resetting on both sides keeps variables and constants made by one test from being found by the
// lookups in the next.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCompiledProgram(); }
  void TearDown() override { ResetCompiledProgram(); }
};

using Expected = std::variant<int32_t, std::string, Status>;

// The list is built by a function, so its values come into being only when its own case runs. The
// type check writes into the terms, and each run therefore gets fresh ones.
struct Case {
  const char* text;
  std::function<ExprTerm*()> build;
  Expected expected;  // a Status is an evaluation failure
};

// Runs one row as the program would: type check, evaluation, then the value read according to its
// type. The alternative held by expected decides which comparison is made.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.text);
  ExprTerm* first = c.build();
  uint16_t type = 0;
  // Even a row that expects a failure has to pass the type check, so the status compared below
  // comes from evaluation, as with 1 / 0, whose operand types are fine.
  ASSERT_EQ(CheckExpression(first, &type), kOk);
  ValueHandle result;
  Status status = EvaluateExpression(first, &result);
  if (auto* failure = std::get_if<Status>(&c.expected)) {
    EXPECT_EQ(status, *failure);
    // Leaves before the result is touched, since a failed evaluation gives no value to read.
    return;
  }
  ASSERT_EQ(status, kOk);
  if (auto* number = std::get_if<int32_t>(&c.expected)) {
    ASSERT_TRUE(result->IsNumber());
    int32_t n = 0;
    ASSERT_EQ(GetNumber(*result, &n), kOk);
    EXPECT_EQ(n, *number);
  } else {
    ASSERT_TRUE(result->IsString());
    std::string_view s;
    ASSERT_EQ(GetString(*result, &s), kOk);
    // Compares by length and content, so zero bytes inside a string count too.
    EXPECT_EQ(std::string(s), std::get<std::string>(c.expected));
  }
}

// Rows are picked so that another grouping gives another number. 1 << 2 + 1 is 1 << 3 = 8, not 5.
// 1 || 0 && 0 is (1 || 0) && 0 = 0, because here && does not bind tighter than || as it does in
// C++. 1 | 6 ^ 3 is 1 | 5 = 5, while grouping from the left would give 7 ^ 3 = 4.
TEST_F(ExpressionTest, OperatorsAndPrecedence) {
  // Arithmetic keeps the low 32 bits: 65536 * 65536 is 2^32, which leaves 0. INT32_MIN / -1 has to
  // be caught by the evaluator, since the plain C++ division is undefined; it gives INT32_MIN,
  // with remainder 0. A shift count of 256 has low 8 bits of 0, so 1 << 256 stays 1, and -1
  // becomes 255, which shifts everything out. Right shifts copy the sign, so -1 >> 40 is still -1.
  const Case cases[] = {
      {"2 + 3 * 4", [] { return List({N(2, kOpPlus), N(3, kOpMultiply), N(4)}); }, 14},
      {"2 * 3 + 4", [] { return List({N(2, kOpMultiply), N(3, kOpPlus), N(4)}); }, 10},
      {"1 << 2 + 1", [] { return List({N(1, kOpShiftLeft), N(2, kOpPlus), N(1)}); }, 8},
      {"7 & 3 == 3", [] { return List({N(7, kOpBitAnd), N(3, kOpEqual), N(3)}); }, 1},
      {"1 || 0 && 0", [] { return List({N(1, kOpOr), N(0, kOpAnd), N(0)}); }, 0},
      {"10 - 4 - 3", [] { return List({N(10, kOpMinus), N(4, kOpMinus), N(3)}); }, 3},
      {"(10 - (4 - 3))", [] { return List({N(10, kOpMinus), P(List({N(4, kOpMinus), N(3)}))}); }, 9},
      {"6 ^ 3 | 8", [] { return List({N(6, kOpBitXor), N(3, kOpBitOr), N(8)}); }, 13},
      {"1 | 6 ^ 3", [] { return List({N(1, kOpBitOr), N(6, kOpBitXor), N(3)}); }, 5},
      {"-5 + ~0", [] { return List({N(5, kOpPlus, kTermNegate), N(0, 0, kTermComplement)}); }, -6},
      {"2 && 3", [] { return List({N(2, kOpAnd), N(3)}); }, 1},
      {"0 || 0", [] { return List({N(0, kOpOr), N(0)}); }, 0},
      // Wrap-around, division and remainder.
      {"0x7FFFFFFF + 1", [] { return List({N(0x7FFFFFFF, kOpPlus), N(1)}); }, INT32_MIN},
      {"-2147483648 - 1", [] { return List({N(INT32_MIN, kOpMinus), N(1)}); }, INT32_MAX},
      {"65536 * 65536", [] { return List({N(65536, kOpMultiply), N(65536)}); }, 0},
      {"-(-2147483648)", [] { return List({N(INT32_MIN, 0, kTermNegate)}); }, INT32_MIN},
      {"10 / 3", [] { return List({N(10, kOpDivide), N(3)}); }, 3},
      {"-7 / 2", [] { return List({N(-7, kOpDivide), N(2)}); }, -3},
      {"-7 % 2", [] { return List({N(-7, kOpRemainder), N(2)}); }, -1},
      {"7 % -2", [] { return List({N(7, kOpRemainder), N(-2)}); }, 1},
      {"-2147483648 / -1", [] { return List({N(INT32_MIN, kOpDivide), N(-1)}); }, INT32_MIN},
      {"-2147483648 % -1", [] { return List({N(INT32_MIN, kOpRemainder), N(-1)}); }, 0},
      {"1 / 0", [] { return List({N(1, kOpDivide), N(0)}); }, kErrInvalidOperation},
      {"1 % 0", [] { return List({N(1, kOpRemainder), N(0)}); }, kErrInvalidOperation},
      // Shifts use the low 8 bits of the count.
      {"-1 >> 40", [] { return List({N(-1, kOpShiftRight), N(40)}); }, -1},
      {"-8 >> 1", [] { return List({N(-8, kOpShiftRight), N(1)}); }, -4},
      {"8 >> 40", [] { return List({N(8, kOpShiftRight), N(40)}); }, 0},
      {"1 << 40", [] { return List({N(1, kOpShiftLeft), N(40)}); }, 0},
      {"1 << 256", [] { return List({N(1, kOpShiftLeft), N(256)}); }, 1},
      {"1 << 31", [] { return List({N(1, kOpShiftLeft), N(31)}); }, INT32_MIN},
      {"1 << -1", [] { return List({N(1, kOpShiftLeft), N(-1)}); }, 0},
      // Comparisons.
      {"-1 < 1", [] { return List({N(-1, kOpLess), N(1)}); }, 1},
      {"2 <= 2", [] { return List({N(2, kOpLessEqual), N(2)}); }, 1},
      {"2 != 2", [] { return List({N(2, kOpNotEqual), N(2)}); }, 0},
      {"3 >= 4", [] { return List({N(3, kOpGreaterEqual), N(4)}); }, 0},
      {"'abc' < 'abd'", [] { return List({S("abc", kOpLess), S("abd")}); }, 1},
      {"'ab' < 'abc'", [] { return List({S("ab", kOpLess), S("abc")}); }, 1},
      {"'' < 'a'", [] { return List({S("", kOpLess), S("a")}); }, 1},
      {"'b' > 'abc'", [] { return List({S("b", kOpGreater), S("abc")}); }, 1},
      {"'\\xff' > 'a'", [] { return List({S("\xff", kOpGreater), S("a")}); }, 1},
      {"'ab' == 'ab'", [] { return List({S("ab", kOpEqual), S("ab")}); }, 1},
      // String operators.
      {"'ab' + 'cd'", [] { return List({S("ab", kOpPlus), S("cd")}); }, std::string("abcd")},
      {"'ab' * 3", [] { return List({S("ab", kOpMultiply), N(3)}); }, std::string("ababab")},
      {"'x' * 0", [] { return List({S("x", kOpMultiply), N(0)}); }, std::string()},
      {"'ab' * 501", [] { return List({S("ab", kOpMultiply), N(501)}); }, kErrStringTooLong},
      {"'' * 1001", [] { return List({S("", kOpMultiply), N(1001)}); }, kErrStringTooLong},
      {"'a' * -1", [] { return List({S("a", kOpMultiply), N(-1)}); }, kErrStringTooLong},
      {"2 * 3 (product)", [] { return List({N(2, kOpMultiply), N(3)}); }, 6},
      {"~'a'", [] { return List({S("a", 0, kTermComplement)}); }, std::string("\x9e")},
      {"'abc' & '\x7f\x5f'", [] { return List({S("abc", kOpBitAnd), S("\x7f\x5f")}); }, std::string("aBc")},
      {"'AB' | ' '", [] { return List({S("AB", kOpBitOr), S(" ")}); }, std::string("aB")},
      {"'ab' ^ ''", [] { return List({S("ab", kOpBitXor), S("")}); }, std::string("ab")},
      {"'' & 'ab'", [] { return List({S("", kOpBitAnd), S("ab")}); }, std::string()},
      {"'a'..'e'", [] { return List({S("a", kOpRange), S("e")}); }, std::string("abcde")},
      {"'x'..'x'", [] { return List({S("x", kOpRange), S("x")}); }, std::string("x")},
      {"'a' + 'b'..'d'", [] { return List({S("a", kOpPlus), S("b", kOpRange), S("d")}); },
       std::string("abcd")},
  };
  // In the string rows the result of &, | and ^ has the left operand's length, and bytes past the
  // end of the right one stay as they are: 'AB' | ' ' changes only the A, giving "aB". Repetition
  // is limited by the count as well as by the length, so '' * 1001 fails although its result would
  // be empty. Strings compare as unsigned bytes, which puts \xff above 'a'.
  for (const Case& c : cases) RunCase(c);
}

TEST_F(ExpressionTest, RangesCoverEveryByteAndWrap) {
  // Evaluates lo..hi without a type check and returns a copy, because the view may point into the
  // value held by result, which is released when the lambda ends.
  auto range = [](std::string_view lo, std::string_view hi) {
    ValueHandle result;
    ExprTerm* first = List({S(lo, kOpRange), S(hi)});
    EXPECT_EQ(EvaluateExpression(first, &result), kOk);
    std::string_view s;
    EXPECT_EQ(GetString(*result, &s), kOk);
    return std::string(s);
  };
  // Empty ends stand for the whole span: an empty low end counts as byte 0 and an empty high end
  // as byte 255, giving 256 bytes.
  std::string all = range("", "");
  ASSERT_EQ(all.size(), 256u);
  // The cast is needed where char is signed; byte 200 would otherwise compare as -56.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<uint8_t>(all[i]), i);
  // A range whose start lies above its end runs on past 255 to 0. From 'z' (122) to 255 is 134
  // bytes and from 0 to 'a' (97) is 98, together 232.
  std::string wrapped = range("z", "a");
  ASSERT_EQ(wrapped.size(), 232u);
  EXPECT_EQ(wrapped.front(), 'z');
  // Index 255 - 122 = 133 is the last byte before the wrap, and index 134 on the next line is the
  // first one after it.
  EXPECT_EQ(static_cast<uint8_t>(wrapped[255 - 'z']), 255);
  EXPECT_EQ(wrapped[256 - 'z'], '\0');
  EXPECT_EQ(wrapped.back(), 'a');
  EXPECT_EQ(range("a", "z").size(), 26u);
}

// The left side of an assignment must be a bare variable: a constant, a sum, a parenthesised
// variable and a negated one are each refused. Mixed types give kErrInvalidComparison for = and <,
// but kErrInvalidOperation for +, & and the like. Operators such as -- and ~ placed between two
// operands give kErrInvalidOperator, also when they sit inside a sub-list.
TEST_F(ExpressionTest, TypeCheckFailures) {
  struct Bad {
    const char* text;
    std::function<ExprTerm*()> build;
    Status status;
  };
  const Bad cases[] = {
      {"5 = #a", [] { return List({N(5, kOpAssign), V(NumVar("#a"))}); }, kErrInvalidAssignment},
      {"#a + 1 = 5", [] { return List({V(NumVar("#a"), kOpPlus), N(1, kOpAssign), N(5)}); },
       kErrInvalidAssignment},
      {"(#a) = 5", [] { return List({P(List({V(NumVar("#a"))}), kOpAssign), N(5)}); },
       kErrInvalidAssignment},
      {"-#a = 5", [] { return List({V(NumVar("#a"), kOpAssign, kTermNegate), N(5)}); },
       kErrInvalidAssignment},
      {"#a = 'x'", [] { return List({V(NumVar("#a"), kOpAssign), S("x")}); }, kErrInvalidComparison},
      {"1 < 'x'", [] { return List({N(1, kOpLess), S("x")}); }, kErrInvalidComparison},
      {"'ab' + 1", [] { return List({S("ab", kOpPlus), N(1)}); }, kErrInvalidOperation},
      {"'a' - 'b'", [] { return List({S("a", kOpMinus), S("b")}); }, kErrInvalidOperation},
      {"-'a'", [] { return List({S("a", 0, kTermNegate)}); }, kErrInvalidOperation},
      {"'a' * 'b'", [] { return List({S("a", kOpMultiply), S("b")}); }, kErrInvalidOperation},
      {"1 .. 2", [] { return List({N(1, kOpRange), N(2)}); }, kErrInvalidOperation},
      {"'a' && 'b'", [] { return List({S("a", kOpAnd), S("b")}); }, kErrInvalidOperation},
      {"1 & 'a'", [] { return List({N(1, kOpBitAnd), S("a")}); }, kErrInvalidOperation},
      {"'a' << 1", [] { return List({S("a", kOpShiftLeft), N(1)}); }, kErrInvalidOperation},
      {"#a -- 1", [] { return List({V(NumVar("#a"), kOpDecrement), N(1)}); }, kErrInvalidOperator},
      {"#a ++ 1", [] { return List({V(NumVar("#a"), kOpIncrement), N(1)}); }, kErrInvalidOperator},
      {"1 ~ 2", [] { return List({N(1, kOpComplement), N(2)}); }, kErrInvalidOperator},
      {"1 + (2 -- 3)", [] { return List({N(1, kOpPlus), P(List({N(2, kOpDecrement), N(3)}))}); },
       kErrInvalidOperator},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    uint16_t type = 0;
    // Only the status is compared; type is not read after a failure.
    EXPECT_EQ(CheckExpression(c.build(), &type), c.status);
  }
}

// The right side is a string in both refused cases, matching the string call, so the target itself
// is what the check objects to.
TEST_F(ExpressionTest, AssigningToCallValueOrElementReferenceIsRejected) {
  Value* call = NewStringCall("$upper");
  Value* ref = NewElementReference(Num(1));
  uint16_t type = 0;
  EXPECT_EQ(CheckExpression(List({V(call, kOpAssign), S("x")}), &type), kErrInvalidAssignment);
  EXPECT_EQ(CheckExpression(List({V(ref, kOpAssign), S("x")}), &type), kErrInvalidAssignment);
  // A predefined variable is named and may be assigned.
  Value* letters = NewString("letters");
  // Gives the hand-made variable the class code that the compiler puts on its predefined letters
  // variable.
  letters->klass = kClassLetters;
  EXPECT_EQ(CheckExpression(List({V(letters, kOpAssign), S("abc")}), &type), kOk);
}

// The check reports the type of the whole list through its second argument and also stores types
// in the terms, including those of a sub-list, which gets a type of its own.
TEST_F(ExpressionTest, TypesWrittenIntoTerms) {
  uint16_t type = 0;
  ExprTerm* first = List({N(1, kOpPlus), N(2, kOpLess), N(3)});
  ASSERT_EQ(CheckExpression(first, &type), kOk);
  EXPECT_EQ(type, kValueNumber);
  ExprTerm* strings = List({S("a", kOpPlus), S("b")});
  ASSERT_EQ(CheckExpression(strings, &type), kOk);
  EXPECT_EQ(type, kValueString);
  EXPECT_EQ(strings->type, kValueString);
  EXPECT_EQ(strings->next->type, kValueString);
  ExprTerm* sub = List({S("a")});
  ExprTerm* outer = List({P(sub, kOpPlus), S("b")});
  ASSERT_EQ(CheckExpression(outer, &type), kOk);
  EXPECT_EQ(sub->type, kValueString);
}

// Covers a list that works on strings but ends in a number. $a + 'x' gives "ax", and comparing
// that with the right-hand text gives 1 for "ax" and 0 for "ay".
TEST_F(ExpressionTest, StringOperationComparedInSameListIsEvaluatedAsWritten) {
  Value* a = StrVar("$a");
  ASSERT_EQ(SetString(*a, "a"), kOk);
  for (const char* right : {"ax", "ay"}) {
    SCOPED_TRACE(right);
    ExprTerm* first = List({V(a, kOpPlus), S("x", kOpEqual), S(right)});
    uint16_t type = 0;
    ASSERT_EQ(CheckExpression(first, &type), kOk);
    EXPECT_EQ(type, kValueNumber);
    // Both bits are set: the string bit for the concatenation and the number bit for the
    // comparison's result.
    EXPECT_EQ(first->type, kValueNumber | kValueString);
    // Starts at a value that neither case expects, so a result that was never written cannot pass.
    int32_t n = -1;
    ASSERT_EQ(EvaluateNumber(first, &n), kOk);
    EXPECT_EQ(n, std::string(right) == "ax" ? 1 : 0);
  }
}

// #a = #b = 5 first stores 5 in #b and then in #a. The result is the variable #a itself and not a
// temporary copy, which the pointer comparison and is_temporary() confirm.
TEST_F(ExpressionTest, AssignmentIsRightAssociativeAndGivesTheVariable) {
  Value* a = NumVar("#a");
  Value* b = NumVar("#b");
  ExprTerm* first = List({V(a, kOpAssign), V(b, kOpAssign), N(5)});
  uint16_t type = 0;
  ASSERT_EQ(CheckExpression(first, &type), kOk);
  ValueHandle result;
  ASSERT_EQ(EvaluateExpression(first, &result), kOk);
  EXPECT_EQ(result.get(), a);
  EXPECT_FALSE(result.is_temporary());
  EXPECT_EQ(a->number, 5);
  EXPECT_EQ(b->number, 5);

  // (#n = #n + 1) sees the new value; arithmetic never changes a variable.
  ExprTerm* inc = List({V(a, kOpAssign), V(a, kOpPlus), N(1)});
  ASSERT_EQ(CheckExpression(inc, &type), kOk);
  int32_t n = 0;
  ASSERT_EQ(EvaluateNumber(inc, &n), kOk);
  // #a held 5, so the right side gives 6, and the assignment yields the variable with that new
  // value.
  EXPECT_EQ(n, 6);
  // Negation has to work on a temporary. If it wrote into its operand, #a would be -6 afterwards
  // instead of 6.
  ExprTerm* neg = List({V(a, 0, kTermNegate)});
  ASSERT_EQ(EvaluateNumber(neg, &n), kOk);
  EXPECT_EQ(n, -6);
  EXPECT_EQ(a->number, 6);
  // Num(1) finds the constant that the sum above used. It must still be 1, or each later use of
  // that constant would be wrong.
  EXPECT_EQ(Num(1)->number, 1);

  Value* s = StrVar("$s");
  // Assignment binds looser than *, so $s receives the finished product "abab" and not "ab".
  ExprTerm* strings = List({V(s, kOpAssign), S("ab", kOpMultiply), N(2)});
  ASSERT_EQ(CheckExpression(strings, &type), kOk);
  std::string text;
  ASSERT_EQ(EvaluateString(strings, &text), kOk);
  EXPECT_EQ(text, "abab");
  EXPECT_EQ(s->text, "abab");
}

// The right side is worked out in full before the variable is written, so an error there leaves
// the old text in place.
TEST_F(ExpressionTest, FailedAssignmentKeepsTheOldValue) {
  Value* s = StrVar("$s");
  ASSERT_EQ(SetString(*s, "old"), kOk);
  // 600 bytes fit in one string, but two of them joined make 1200, over the limit of 1000.
  std::string too_long(600, 'y');
  ExprTerm* concat = List({V(s, kOpAssign), S(too_long, kOpPlus), S(too_long)});
  ValueHandle result;
  EXPECT_EQ(EvaluateExpression(concat, &result), kErrStringTooLong);
  EXPECT_EQ(s->text, "old");
}

// Both operands are always evaluated, the left one first: a call counts its
// runs and records the order.
std::string g_calls;
// Appends its argument's digits to g_calls and returns the same number in the call value. Digits
// are written without a separator, so the tests pass one-digit numbers to keep the record
// readable.
Status RecordCall(Value& call, std::span<Value* const> args) {
  int32_t n = 0;
  if (Status s = GetNumber(*args[0], &n)) return s;
  g_calls += std::to_string(n);
  return SetNumber(call, n);
}

TEST_F(ExpressionTest, NoShortCircuitAndLeftFirst) {
  // Builds a new call value each time, so two calls in one list each keep their own argument and
  // result.
  auto call = [](int32_t n) {
    Value* v = NewNumberCall("#f");
    v->handler = RecordCall;
    v->arguments = NewCallArguments();
    // An argument is an expression list of its own, here with a single constant term.
    v->arguments->terms.push_back(List({N(n)}));
    v->arguments->count = 1;
    return v;
  };
  g_calls.clear();
  int32_t n = -1;
  // The left 0 already settles the && as 0, yet the call on the right must still run and record
  // its 7.
  ASSERT_EQ(EvaluateNumber(List({N(0, kOpAnd), V(call(7))}), &n), kOk);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(EvaluateNumber(List({V(call(1), kOpOr), V(call(2))}), &n), kOk);
  EXPECT_EQ(n, 1);
  // The product is formed before the sum, 3 + 20 = 23, but the operands are still read from left
  // to right, so the calls record 3, 4, 5.
  ASSERT_EQ(EvaluateNumber(List({V(call(3), kOpPlus), V(call(4), kOpMultiply), V(call(5))}), &n), kOk);
  EXPECT_EQ(n, 23);
  // The three evaluations add "7", "12" and "345" in turn.
  EXPECT_EQ(g_calls, "712345");
  // A call result is read once by the evaluation.
  g_calls.clear();
  ValueHandle result;
  // Evaluation runs the handler once and keeps its number in the result. Reading that result twice
  // afterwards must not run the handler again.
  ASSERT_EQ(EvaluateExpression(List({V(call(9))}), &result), kOk);
  ASSERT_EQ(GetNumber(*result, &n), kOk);
  ASSERT_EQ(GetNumber(*result, &n), kOk);
  EXPECT_EQ(g_calls, "9");
}

Status FailingCall(Value&, std::span<Value* const>) { return kErrInvalidParameter; }

TEST_F(ExpressionTest, FailuresReleaseTemporariesAndAreReturned) {
  Value* bad = NewNumberCall("#bad");
  bad->handler = FailingCall;
  int32_t n = 0;
  // The temporaries made before the failure are freed (checked by the
  // sanitizer build).
  EXPECT_EQ(EvaluateNumber(List({N(1, kOpPlus), N(2, kOpMultiply), N(3, kOpPlus), V(bad)}), &n),
            kErrInvalidParameter);
  // The parenthesised sum leaves a temporary 3, which has to be released when the division by 0
  // fails.
  EXPECT_EQ(EvaluateNumber(List({P(List({N(1, kOpPlus), N(2)}), kOpDivide), N(0)}), &n),
            kErrInvalidOperation);
  // No search has run in this test, so there is no third element for the reference to find.
  Value* ref = NewElementReference(Num(3));
  std::string s;
  EXPECT_EQ(EvaluateString(List({S("a", kOpPlus), V(ref)}), &s), kErrElementNotFound);
}


// Through the compiler: every test statement of the program is evaluated in
// order; the last one's value is the result.
Expected EvaluateProgram(const std::string& text) {
  ResetCompiledProgram();
  // The two made-up codes keep harness failures apart from evaluation errors: -100 means the text
  // did not compile, and -101 that it held no test statement.
  if (CompileProgram(text.c_str(), text.size()) != kOk) return Status{-100};
  Expected result = Status{-101};
  for (Statement* st = g_program.first_statement; st; st = st->next) {
    // The kind word also carries flag bits, so it is masked before comparing. Labels, jumps and
    // searches are passed over.
    if ((st->kind & kStatementKindMask) != kStatementTest) continue;
    ValueHandle value;
    // The first failing statement ends the run, and its status becomes the result.
    if (Status s = EvaluateExpression(st->expression, &value)) return s;
    if (value->IsNumber()) {
      result = value->number;
    } else {
      std::string_view bytes;
      if (Status s = GetString(*value, &bytes)) return s;
      result = std::string(bytes);
    }
  }
  return result;
}

// Each program starts from a fresh reset, so variables last only for the statements of one row.
// 'd' * 1000 reaches the length limit exactly and is accepted; adding 'x' makes 1001 bytes and
// fails. #Count and #count are one variable, and $s = $s must not lose its text.
TEST_F(ExpressionTest, CompiledExpressions) {
  const struct {
    const char* program;
    Expected expected;
  } cases[] = {
      {"(2 + 3 * 4);", 14},
      {"(- -5);", 5},
      {"(-(2 - 5) * ~0);", -3},
      {"(~'a');", std::string("\x9e")},
      {"('a'..'e' + 'z');", std::string("abcdez")},
      {"($a = 'a'); ($a + 'x' == 'ax');", 1},
      {"($a = 'a'); ($a + 'x' == 'a');", 0},
      {"($a = 'a'); (($a + 'x') == 'ax');", 1},
      {"(#a = #b = 5); (#a + #b);", 10},
      {"(#n = 1); (#n = #n + 1); (#n);", 2},
      {"(#Count = 3); (#count);", 3},
      {"($s = 'abc'); ($s = $s); ($s);", std::string("abc")},
      {"(#x = 0);", 0},
      {"(0x7FFFFFFF + 1);", INT32_MIN},
      {"('ab' * 501);", kErrStringTooLong},
      {"(1 / 0);", kErrInvalidOperation},
      {"($d = 'd' * 1000); ($d + 'x');", kErrStringTooLong},
      {"($d = 'd' * 1000); (#len = 0); ($d);", std::string(1000, 'd')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // Variants are equal only if they hold the same alternative, so a number never matches a
    // status with the same value.
    EXPECT_EQ(EvaluateProgram(c.program), c.expected);
  }
}

TEST_F(ExpressionTest, CompilerReportsTypeCheckFailures) {
  const struct {
    const char* program;
    const char* message;
  } cases[] = {
      {"(5 = #a);", "invalid assignment\n"},
      {"(#a + 1 = 5);", "invalid assignment\n"},
      {"($upper('a') = 'b');", "invalid assignment\n"},
      {"(#a = 'x');", "invalid comparison\n"},
      {"('ab' + 1);", "invalid operation\n"},
      {"(-'a');", "invalid operation\n"},
  };
  MemoryScreen screen;
  MemoryKeyboard keyboard;
  // The console is given pointers to two local objects. The loop uses EXPECT rather than ASSERT,
  // so a failing row still reaches ResetConsole() before these objects go away.
  InstallConsoleBackends(&screen, &keyboard);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ResetCompiledProgram();
    // The transcript grows from row to row; remembering its size lets each row look only at its
    // own output.
    const size_t before = screen.Transcript(false).size();
    EXPECT_EQ(CompileProgram(c.program, std::strlen(c.program)), -1);
    const std::string transcript = screen.Transcript(false).substr(before);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the message and lets the rest of the listing follow.
    EXPECT_EQ(transcript.rfind(std::string(c.message), 0), 0u) << transcript;
  }
  ResetConsole();
}

}  // namespace
}  // namespace vdx
