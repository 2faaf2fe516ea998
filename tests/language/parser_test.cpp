// CompileProgram and its pieces: the statement records built for small
// programs (kinds, flags, ranges, patterns with options, lengths, captures
// and classes, jumps and positions, expressions, calls, labels), and the
// values and predefined variables the compiler creates.
#include "language/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/builtin_table.h"
#include "language/compiled_program.h"
#include "language/operator_code.h"
#include "language/parse_pieces.h"
#include "language/value.h"
#include "support/console_capture.h"

namespace vdx {
namespace {

// A readable form of one operand.
std::string Describe(const Value* v) {
  if (v == nullptr) return "null";
  // The index is itself a value, so *1 and *#n both print through the same function.
  if (v->IsElementRef()) return "*" + Describe(v->element_index);
  // A variable prints as its name and not as its current content, so the text shows what was
  // compiled. Constants have no name and fall through to the lines below.
  if (v->IsNamed()) return v->name;
  if (v->IsNumber()) return std::to_string(v->number);
  return "'" + v->text + "'";
}

// Gives the source symbol for the operator part of a term's word, or "?" for a code outside the
// table.
std::string OperatorSymbol(uint16_t op) {
  struct Row {
    OperatorCode code;
    const char* symbol;
  };
  static const Row rows[] = {
      {kOpRange, ".."},      {kOpMultiply, "*"}, {kOpDivide, "/"},      {kOpRemainder, "%"},
      {kOpPlus, "+"},        {kOpMinus, "-"},    {kOpShiftLeft, "<<"},  {kOpShiftRight, ">>"},
      {kOpBitAnd, "&"},      {kOpBitXor, "^"},   {kOpBitOr, "|"},       {kOpLess, "<"},
      {kOpEqual, "=="},      {kOpLessEqual, "<="}, {kOpGreater, ">"},   {kOpNotEqual, "!="},
      {kOpGreaterEqual, ">="}, {kOpAssign, "="},  {kOpAnd, "&&"},       {kOpOr, "||"},
  };
  // Drops bits 0x10 to 0x80, which hold the parenthesis flag and the unary marks. Without this,
  // the + after -5 would match no row.
  const uint16_t code = op & 0xFF0F;
  for (const Row& r : rows)
    if (r.code == code) return r.symbol;
  return "?";
}

// "-#a + (2 * 3)": operands with their unary marks and the operators.
std::string Describe(const ExprTerm* t) {
  std::string out;
  for (; t != nullptr; t = t->next) {
    // 0x0040 is the minus mark and 0x0080 the complement; 0x0010 below says that the operand is a
    // sub-list.
    if (t->op & 0x0040) out += "-";
    if (t->op & 0x0080) out += "~";
    if (t->op & 0x0010) {
      out += "(" + Describe(t->sub) + ")";
    } else {
      out += Describe(t->operand);
      // Parentheses follow every call, even one without arguments, which keeps the call #line()
      // apart from the variable #line in the expected texts.
      if (t->operand && t->operand->IsCall()) {
        out += "(";
        const CallArguments* a = t->operand->arguments;
        for (size_t i = 0; a && i < a->terms.size(); ++i)
          out += (i ? ", " : "") + Describe(a->terms[i]);
        out += ")";
      }
    }
    // With the low four bits clear there is no operator after this operand, so the list ends here.
    if ((t->op & 0x000F) == 0) break;
    out += " " + OperatorSymbol(t->op) + " ";
  }
  return out;
}

// Same layout as an expression list, but class lists print only the minus mark. (-letters + '_')
// comes out exactly as written.
std::string Describe(const ClassTerm* t) {
  std::string out;
  for (; t != nullptr; t = t->next) {
    if (t->op & 0x0040) out += "-";
    out += (t->op & 0x0010) ? "(" + Describe(t->sub) + ")" : Describe(t->operand);
    if ((t->op & 0xFF0F) == 0) break;
    out += " " + OperatorSymbol(t->op) + " ";
  }
  return out;
}

// A string element prints its subject and options; other elements print as * with their classes
// and length bounds. Captures are added after either kind, in list order.
std::string Describe(const PatternElement* e) {
  std::string out;
  for (; e != nullptr; e = e->next) {
    if (!out.empty()) out += " + ";
    if (e->kind == kElementString) {
      out += Describe(e->subject);
      if (e->options & kOptionWord) out += " word";
      if (e->options & kOptionCword) out += " cword";
      if (e->options & kOptionCaseSensitive) out += " case";
    } else {
      out += "*";
      if (e->classes) out += "(" + Describe(e->classes) + ")";
      // The braces appear as soon as one bound is set, and a missing one prints as null:
      // length(..4) gives {null,4}, while ? gives {1,1}.
      if (e->min || e->max) out += "{" + Describe(e->min) + "," + Describe(e->max) + "}";
    }
    for (const Capture* c = e->captures; c; c = c->next)
      out += (c->mode == kCaptureAppend ? " >> " : " > ") + Describe(c->target);
  }
  return out;
}

// Takes the name by its stored length instead of looking for a terminating zero.
std::string LabelName(const Label* l) { return std::string(l->name, l->nameLength); }

// One statement record: kind word, then what the kind carries.
std::string Describe(const Statement* s) {
  char head[32];
  // Prints the whole kind word, flags included, so a wrong flag shows up in the comparison. For
  // example, 4013 is search record 0013 with the show bit 4000.
  std::snprintf(head, sizeof head, "%04x:", s->kind);
  std::string out = head;
  switch (s->kind & kStatementKindMask) {
    case kStatementLabel:
      // A label statement does not hold its own name, so the label list is searched for the entry
      // that points back to this statement.
      for (const Label* l = g_program.first_label; l; l = l->next)
        if (l->target == s) out += LabelName(l);
      break;
    case kStatementTest:
      out += Describe(s->expression);
      break;
    case kStatementJump:
      if (s->kind & kJumpLabel) {
        // The number after the slash is the special code: 3 for stop, 1 for begin, 2 for end and 0
        // for an ordinary label.
        out += LabelName(s->label) + "/" + std::to_string(s->arg);
      } else {
        std::snprintf(head, sizeof head, "<%02x ", s->arg);
        out += head + Describe(s->operand) + ">";
      }
      break;
    case kStatementSearch:
      // <3..> has only a low bound and prints as <3>. A single number sets both bounds, so the
      // source text <3> prints as <3..3>.
      if (s->arg & kRangeLow) {
        out += "<" + Describe(s->low);
        if (s->arg & kRangeHigh) out += ".." + Describe(s->high);
        out += "> ";
      }
      out += Describe(s->pattern);
      if (s->replacement) out += " = " + Describe(s->replacement);
      break;
  }
  return out;
}

std::vector<std::string> Statements() {
  std::vector<std::string> out;
  for (const Statement* s = g_program.first_statement; s; s = s->next) out.push_back(Describe(s));
  return out;
}

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCompiledProgram(); }
  void TearDown() override { ResetCompiledProgram(); }
  Status Compile(const std::string& text) { return CompileProgram(text.data(), text.size()); }
  ConsoleCapture console_;
};

struct ProgramCase {
  const char* text;
  std::vector<std::string> statements;
};

TEST_F(ParserTest, StatementRecords) {
  // Bit 0x0010 is set on the first statement of each group ended by a semicolon and clear on those
  // that follow in it: 'a' 'b'; gives 0013 and 0003. Tests show their type in the same word, 0112
  // for a number and 0212 for a string. In jumps 0x0040 stands for :true and 0x0080 for :false, so
  // :t done; alone is 0154.
  const ProgramCase cases[] = {
      {"", {}},
      {" // only a comment\n ;;", {}},
      {"'a' 'b';", {"0013:'a'", "0003:'b'"}},
      {"'colour' word = 'color' :true done; done:",
       {"0013:'colour' word = 'color'", "0144:done/0", "0011:done"}},
      {"'x' show; 'y' noshow; 'z' n;", {"4013:'x'", "8013:'y'", "8013:'z'"}},
      {"'abc' cw case w;", {"0013:'abc' word cword case"}},
      {"<3..> 'x';", {"0013:<3> 'x'"}},
      {"<3> 'x';", {"0013:<3..3> 'x'"}},
      {"<2..#c> 'x';", {"0013:<2..#c> 'x'"}},
      {"* length(2..4); * length(..4); * length(); * length 3; * length(5);",
       {"0013:*{2,4}", "0013:*{null,4}", "0013:*", "0013:*{3,3}", "0013:*{5,5}"}},
      {"? + ?(digits);", {"0013:*{1,1} + *(digits){1,1}"}},
      {"*(-letters + '_' .. 'z' - ('a' + ws));",
       {"0013:*(-letters + '_' .. 'z' - ('a' + ws))"}},
      {"'a' > $s >> $t + * > #n;", {"0013:'a' > $s >> $t + * > #n"}},
      {"X'0D0A' + nl + White + dis;", {"0013:'\r\n' + nl + ws + display"}},
      {"(#a = #b = 5);", {"0112:#a = #b = 5"}},
      {"($a);", {"0212:$a"}},
      {"(- -5 + ~#x * (1 - 2));", {"0112:--5 + ~#x * (1 - 2)"}},
      {"'a' = *1 + *#n;", {"0013:'a' = *1 + *#n"}},
      {"($upper('a') + $expand($b, #len('xy'), '-'));",
       {"0212:$upper('a') + $expand($b, #len('xy'), '-')"}},
      {"(#line() + #line);", {"0112:#line() + #line"}},
      {":s; :b; :e; :false x; x:", {"0114:stop/3", "0114:begin/1", "0114:end/2", "0194:x/0", "0011:x"}},
      {":<3 lines>; :<-5>; :<+ columns #n>; :<-->; :<++>;",
       {"0414:<03 3>", "0414:<31 5>", "0414:<12 #n>", "0414:<07 null>", "0414:<08 null>"}},
      {":t done; done:", {"0154:done/0", "0011:done"}},
      {":<window 2>; :<v $x>; :true <b 1>;",
       {"0814:<05 2>", "0814:<06 $x>", "0454:<01 1>"}},
      {"b: 'x'; Loop: :Loop;", {"0011:begin", "0003:'x'", "0011:Loop", "0104:Loop/0"}},
  };
  for (const ProgramCase& c : cases) {
    ResetCompiledProgram();
    EXPECT_EQ(Compile(c.text), kOk) << c.text << "\n" << console_.Text();
    EXPECT_EQ(Statements(), c.statements) << c.text;
    // Matching text alone is not enough; the records must also pass the program's own consistency
    // check.
    EXPECT_TRUE(CheckCompiledProgram()) << c.text;
  }
}

TEST_F(ParserTest, StartStatementAndEmptyProgram) {
  ASSERT_EQ(Compile(""), kOk);
  EXPECT_EQ(g_program.first_statement, nullptr);
  EXPECT_EQ(g_program.start_statement, nullptr);

  ASSERT_EQ(Compile("'a'; 'b'; begin: 'c';"), kOk);
  ASSERT_NE(g_program.start_statement, nullptr);
  EXPECT_EQ(g_program.start_statement->kind & kStatementKindMask, kStatementLabel);
  // The begin label is the third statement, and the start moves there although two searches come
  // before it.
  EXPECT_EQ(g_program.start_statement, g_program.first_statement->next->next);

  // Compiled without a reset in between: the earlier program and its begin label are replaced, and
  // the start is the first statement again.
  ASSERT_EQ(Compile("'a'; 'b';"), kOk);
  EXPECT_EQ(g_program.start_statement, g_program.first_statement);
}

TEST_F(ParserTest, ValuesAreSharedNamedAndLowerCased) {
  const std::string text = "(#Count = #count + 1 + 1); ($A + 'abc' + 'abc' + $upper('x') + $upper('x'));";
  ASSERT_EQ(Compile(text), kOk);
  const Statement* first = g_program.first_statement;
  const ExprTerm* t = first->expression;
  // The chain is #count, #count, 1, 1, so next steps past the second variable to the two
  // constants.
  EXPECT_EQ(t->operand, t->next->operand);                  // #Count is #count
  EXPECT_EQ(t->next->next->operand, t->next->next->next->operand);  // one constant 1
  EXPECT_EQ(t->operand->flags & kValueReferenced, kValueReferenced);
  const ExprTerm* s = first->next->expression;
  EXPECT_EQ(s->operand->name, "$a");
  EXPECT_EQ(s->next->operand, s->next->next->operand);      // 'abc' shared
  // Two calls with the same text stay separate values, because each one carries its own arguments.
  EXPECT_NE(s->next->next->next->operand, s->next->next->next->next->operand);  // calls not
  // Names are lower-cased in the program's own copy of the text.
  EXPECT_NE(g_program.text.find("#count = #count"), std::string::npos);
  EXPECT_NE(g_program.text.find("$a +"), std::string::npos);
}

TEST_F(ParserTest, PredefinedVariablesInOrder) {
  ASSERT_EQ(Compile(""), kOk);
  const char* names[] = {"letters", "digits", "specials", "ws", "nl", "bol", "eol", "display"};
  const uint16_t classes[] = {0x8001, 0x8002, 0x8004, 0x8008, 0x8040, 0x8010, 0x8020, 0x1100};
  // These variables are there even for an empty program, at the head of the string list and in
  // exactly this order.
  const Value* v = g_program.first_string;
  for (int i = 0; i < 8; ++i, v = v->next) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, names[i]);
    EXPECT_EQ(v->klass, classes[i]);
  }
  const Value* nl = FindStringVariable("nl");
  ASSERT_NE(nl, nullptr);
  EXPECT_EQ(nl->text, "\n");
}

TEST_F(ParserTest, CallsCarryTheRowsHandler) {
  static int calls = 0;
  // The table is shared by the whole test program, so the original handler is kept and put back at
  // the end; later compilations would otherwise receive the counting one.
  BuiltinHandler saved = g_builtin_table[0].handler;
  ASSERT_EQ(std::string(g_builtin_table[0].name), "$upper");
  g_builtin_table[0].handler = [](Value&, std::span<Value* const>) -> Status {
    ++calls;
    return kOk;
  };
  ASSERT_EQ(Compile("($upper('a'));"), kOk);
  const Value* call = g_program.first_statement->expression->operand;
  EXPECT_TRUE(call->IsCall());
  // The compiler copies the handler found in the row at compile time into the call value, which is
  // why the row is changed before Compile.
  EXPECT_EQ(call->handler, g_builtin_table[0].handler);
  ASSERT_NE(call->arguments, nullptr);
  EXPECT_EQ(call->arguments->count, 1u);
  g_builtin_table[0].handler = saved;
}

TEST_F(ParserTest, LabelsKeepTheirCaseAndSpecialCodes) {
  // :e is short for the special label end and appears before end: is defined, so its target is
  // filled in once the definition is met. stop is only jumped to and keeps a null target.
  ASSERT_EQ(Compile("Loop: :Loop; :e; end: :st;"), kOk);
  const Label* loop = FindLabel("Loop", 4);
  ASSERT_NE(loop, nullptr);
  // Label names keep their case, unlike variable names, so "loop" does not find "Loop".
  EXPECT_EQ(FindLabel("loop", 4), nullptr);
  EXPECT_NE(loop->target, nullptr);
  const Label* end = FindLabel("end", 3);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->special, kSpecialEnd);
  EXPECT_NE(end->target, nullptr);
  const Label* stop = FindLabel("stop", 4);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->special, kSpecialStop);
  EXPECT_EQ(stop->target, nullptr);
  EXPECT_EQ(stop->kind, kLabelKind);
}

TEST_F(ParserTest, BuiltinTableRows) {
  // Counts up to the row with the empty name, which ends the table.
  int rows = 0;
  while (g_builtin_table[rows].name[0] != '\0') ++rows;
  EXPECT_EQ(rows, 25);
  const BuiltinRow* expand = FindBuiltin("$expand", 7);
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->argumentCount, 3);
  EXPECT_EQ(expand->argumentTypes[1], kValueNumber);
  EXPECT_EQ(BuiltinResultType(*expand), kValueString);
  // The leading sign is part of the name: $upper exists and #upper does not.
  EXPECT_EQ(FindBuiltin("#upper", 6), nullptr);
  EXPECT_EQ(FindBuiltin("$upp", 4), nullptr);  // exact names only
  EXPECT_EQ(BuiltinResultType(*FindBuiltin("#system", 7)), kValueNumber);
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

TEST_F(ParserTest, NestingIsBoundedInsteadOfOverflowingTheStack) {
  // The text has one outer parenthesis besides the depth added here, so nested(kMaxNesting - 1)
  // opens exactly kMaxNesting of them. That is the deepest accepted; one more fails.
  auto nested = [](int depth) {
    return "(" + std::string(static_cast<size_t>(depth), '(') + "1" +
           std::string(static_cast<size_t>(depth), ')') + ");";
  };
  EXPECT_EQ(Compile(nested(kMaxNesting - 1)), kOk);
  EXPECT_EQ(Compile(nested(kMaxNesting)), -1);
  EXPECT_EQ(Compile(nested(30000)), -1);
  EXPECT_NE(console_.Text().find("syntax error\n"), std::string::npos);

  // Assignment groups to the right, so each = puts the rest of the chain one level deeper. A long
  // chain must therefore meet the limit without a single inner parenthesis.
  std::string chain = "(#a";
  for (int i = 0; i < 20000; ++i) chain += " = #a";
  EXPECT_EQ(Compile(chain + ");"), -1);

  // Class lists nest in the same way and have to be bounded as well.
  const std::string classes = "*" + std::string(5000, '(') + "'a'" + std::string(5000, ')') + ";";
  EXPECT_EQ(Compile(classes), -1);
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

// Programs stitched from the language's own tokens at random: each compiles
// or fails with a listing, and the compiler always gets to the end.
TEST_F(ParserTest, RandomTokenSoupCompilesOrFailsCleanly) {
  const char* tokens[] = {
      "'a'", "'\\x4", "x'41'", "x'4", "#a", "$b", "#len(", "$upper(", "$expand(", ")", "(",
      ",", ";", ":", "<", ">", ">>", "..", "+", "-", "--", "++", "*", "?", "=", "==", "~",
      "length", "word", "c", "show", "true", "begin", "b", "lines", "window", "v", "letters",
      "1", "0x", "1234567890", " ", "\n", "// c\n", "L:", ":L", "*1", "'", "\\", "&&", "!",
  };
  // A fixed seed gives the same programs on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Takes the upper bits, because the low bits of such a generator repeat after short periods.
    // The result lies between 0 and 32767.
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(next() % 24);
    for (int i = 0; i < count; ++i) text += tokens[next() % std::size(tokens)];
    const Status status = Compile(text);
    // Compile reports any error in the text as -1, so another status would mean that an inner code
    // had leaked out.
    ASSERT_TRUE(status == kOk || status == -1) << text;
    if (status == -1) {
      // A failure must have been counted as an error and not just returned.
      ASSERT_GT(g_program.error_count, 0) << text;
    } else {
      ASSERT_TRUE(CheckCompiledProgram()) << text;
    }
    // Both counters have to be back at zero on failing paths too, where parsing stops in the
    // middle of a nested piece or a replacement.
    ASSERT_EQ(g_program.nesting, 0) << text;
    ASSERT_EQ(g_program.replacing, 0) << text;
  }

  // Valid pieces in random order and grouping: every one becomes a record.
  // A piece ending in an operand closes with show or noshow, or the next
  // piece would continue it ($v ( is a call, 'r' * a product); none starts
  // with a bare word, which would read as an option of the element before.
  const char* pieces[] = {
      "'a'", "'b' word cw", "* length(1..3)", "?(digits + '_')", "'x' > $s show",
      "'y' >> $t noshow", "<2..5> 'z'", "'q' = *1 + 'r' show", "(#n = #n + 1)", ":true Q9",
      ":<3 lines>", ":<-->", ":s", "(#len($a) > 2)", "$upper('a') + *(-ws) > $w show",
      ":f <v $s>", "*(nl) noshow", "(~(#a << 2) % 3 != -#b)",
      "<1..> x'0d0a' + * length 2 = $expand($a, 4, '.') noshow",
  };
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(next() % 12);
    for (int i = 0; i < count; ++i) {
      text += pieces[next() % std::size(pieces)];
      // About one piece in three ends with a semicolon; the others run on into the next piece
      // within the same group.
      text += next() % 3 == 0 ? ";\n" : " ";
    }
    // Defines the label that the :true Q9 piece jumps to. The semicolon in front closes whatever
    // group is still open.
    text += "; Q9:";
    ASSERT_EQ(Compile(text), kOk) << text << console_.Text();
    ASSERT_TRUE(CheckCompiledProgram()) << text;
    // One record for each piece plus one for the Q9 label; empty statements between semicolons add
    // none.
    EXPECT_EQ(Statements().size(), static_cast<size_t>(count + 1)) << text;
  }
}

}  // namespace
}  // namespace vdx
