// CompileProgram: the statement loop over the program text, test pieces and
// label definitions, the statement list with its start flags, and the
// failure handling that reports a piece and resumes after its ';'. Called by
// the run sequence and vdxpack; uses the piece parsers, the value layer, the
// type check and the error listing.
#include "language/parser.h"

#include <cassert>
#include <cstring>
#include <iterator>

#include "language/compiled_program.h"
#include "language/error_listing.h"
#include "language/expression.h"
#include "language/keyword_table.h"
#include "language/parse_pieces.h"
#include "language/scanner.h"
#include "language/value.h"

namespace vdx {
namespace {

// The predefined string variables, in creation order.
struct Predefined {
  const char* name;
  uint16_t klass;
};
constexpr Predefined kPredefined[] = {
    {"letters", kClassLetters}, {"digits", kClassDigits}, {"specials", kClassSpecials},
    {"ws", kClassWhite},        {"nl", kClassNewline},    {"bol", kClassBol},
    {"eol", kClassEol},         {"display", kClassDisplay},
};
static_assert(std::size(kPredefined) == 8);

// nl is the host's line end, LF; as a class it still holds CR and LF.
void CreatePredefinedVariables() {
  for (const Predefined& p : kPredefined) {
    Value* v = p.klass == kClassNewline ? NewString(p.name, std::string_view("\n"))
                                        : NewString(p.name);
    v->klass = p.klass;
  }
}

// test -> '(' expression ')'
Status ParseTest(char*& cursor, Statement& statement) {
  statement = Statement{};
  char* start = cursor;
  ++cursor;
  ExprTerm* expression = nullptr;
  if (Status s = ParseExpression(cursor, expression)) return s;
  if (PeekSymbol(cursor) != ')') return kErrInvalidOperator;
  ++cursor;
  uint16_t type = 0;
  if (Status s = CheckExpression(expression, &type)) {
    cursor = start;  // the whole test is the construct that failed
    return s;
  }
  statement.kind = static_cast<uint16_t>(kStatementTest | (type & kValueTypeBits));
  statement.expression = expression;
  return kOk;
}

// label-definition -> name ':'
// Returns the new statement, or null with the failure in status.
Statement* ParseLabelDefinition(char*& cursor, Status& status) {
  char* start = nullptr;
  uint16_t length = 0;
  status = ScanName(cursor, start, length);
  if (status) return nullptr;
  if (length == 0 || PeekSymbol(cursor) != ':') {
    cursor = start;  // nothing here is a piece: show all of it
    status = kErrSyntax;
    return nullptr;
  }
  const char* name = start;
  uint16_t nameLength = length;
  uint16_t code = 0;
  if (FindKeyword(name, nameLength, kSpecialLabels, code) != kOk) {
    name = start;
    nameLength = length;
    code = 0;
  }
  Label* label = LabelFor(name, nameLength);
  if (label->target != nullptr) {
    cursor = start;
    status = kErrLabelDefinedTwice;
    return nullptr;
  }
  ++cursor;  // past ':'
  Statement* statement = NewStatement();
  statement->kind = kStatementLabel;
  label->target = statement;
  if (code == kKeywordBegin) g_program.start_statement = statement;
  status = kOk;
  return statement;
}

void AppendStatement(Statement* statement, bool& startFlag) {
  if (startFlag) {
    statement->kind |= kStatementStart;
    startFlag = false;
  }
  if (g_program.last_statement != nullptr)
    g_program.last_statement->next = statement;
  else
    g_program.first_statement = statement;
  g_program.last_statement = statement;
}

}  // namespace

Status CompileProgram(const char* text, size_t length) {
  ResetCompiledProgram();
  // Names point into this copy, which lives as long as the program.
  g_program.text.assign(text, strnlen(text, length));
  CreatePredefinedVariables();
  g_program.line = 1;
  g_program.statement = 1;
  bool startFlag = true;
  uint16_t errors = 0;

  char* cursor = g_program.text.data();
  for (;;) {
    const uint8_t c = PeekSymbol(cursor);
    if (c == 0) break;
    if (c == ';') {
      ++cursor;
      ++g_program.statement;
      startFlag = true;
      continue;
    }

    char* const pieceStart = cursor;
    const int16_t pieceLine = g_program.line;
    const uint16_t pieceStatement = g_program.statement;
    Statement record;
    Statement* made = nullptr;
    Status status = kOk;
    if (c == '(') {
      status = ParseTest(cursor, record);
    } else if (c == ':') {
      status = ParseJump(cursor, record);
    } else {
      status = ParseSearch(cursor, record);
      if (status == kErrNoSearchStatement) {
        cursor = pieceStart;
        g_program.line = pieceLine;
        g_program.statement = pieceStatement;
        made = ParseLabelDefinition(cursor, status);
      }
    }
    if (status == kOk) {
      if (made == nullptr) {
        made = NewStatement();
        *made = record;
      }
      made->line = static_cast<uint16_t>(pieceLine);
      made->statement = pieceStatement;
      made->text_offset = static_cast<uint32_t>(pieceStart - g_program.text.data());
      AppendStatement(made, startFlag);
      continue;
    }

    // Report the piece, then resume after the end of its statement.
    g_program.replacing = 0;
    const char* failedAt = cursor;
    ReportPieceFailure(status, g_program.line, g_program.statement);
    cursor = pieceStart;
    g_program.line = pieceLine;
    g_program.statement = pieceStatement;
    SkipToStatementEnd(cursor);
    if (cursor > failedAt)
      ReportExcerpt(failedAt, static_cast<int>(cursor - failedAt));
    ++errors;
    ++g_program.statement;
    startFlag = true;
  }

  for (const Label* label = g_program.first_label; label != nullptr; label = label->next) {
    if (label->target == nullptr && label->special == kSpecialNone) {
      ReportUndefinedLabel(*label);
      ++errors;
    }
  }
  g_program.error_count = errors;
  if (errors != 0) {
    ReportErrorCount(errors);
    return -1;
  }
  if (g_program.start_statement == nullptr) g_program.start_statement = g_program.first_statement;
  assert(CheckCompiledProgram());
  return kOk;
}

}  // namespace vdx
