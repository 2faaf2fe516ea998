// The global compiled program, its record makers and the label lookups.
// Used by the parser while compiling and by the run loop afterwards. Owns
// every record in deques so that pointers stay valid for the whole run.
#include "language/compiled_program.h"

#include <cstring>

#include "language/expression.h"
#include "language/value.h"

namespace vdx {

// Holds the one compiled program, hands out fresh records from its deques and checks the finished
// structure. The record makers only store a record and leave the linking to the caller, while
// LabelFor also appends its label to the label list. CheckCompiledProgram walks the statements
// from first_statement and passes test, jump and search pieces to helpers that descend into their
// expressions, patterns, class terms and captures. All of it works on g_program, so lookups and
// checks see whatever was built since the last reset.
CompiledProgram g_program;

void ResetCompiledProgram() {
  // The assignment destroys the old deques and the value list, so no Statement, Label or Value
  // pointer may be kept across this call.
  g_program = CompiledProgram{};
  ResetValues();
}

Statement* NewStatement() { return &g_program.statements.emplace_back(); }
ExprTerm* NewExprTerm() { return &g_program.terms.emplace_back(); }
PatternElement* NewPatternElement() { return &g_program.elements.emplace_back(); }
ClassTerm* NewClassTerm() { return &g_program.class_terms.emplace_back(); }
Capture* NewCapture() { return &g_program.captures.emplace_back(); }
CallArguments* NewCallArguments() { return &g_program.arguments.emplace_back(); }

namespace {

// Recurses into parentheses, so stack depth follows the nesting of the expression.
// kTermParenthesised decides whether a term uses sub or operand; having the other one set as well
// is an error.
bool CheckExpressionList(const ExprTerm* term) {
  for (; term != nullptr; term = term->next) {
    if (term->op & kTermParenthesised) {
      if (term->operand != nullptr || !CheckExpressionList(term->sub)) return false;
    } else if (term->operand == nullptr || term->sub != nullptr) {
      return false;
    }
    if ((term->op & 0x000F) == 0 && term->next != nullptr) return false;  // the list ends here
  }
  return true;
}

// A null list passes, and CheckPattern relies on that for a class element that accepts any byte.
bool CheckClassList(const ClassTerm* term) {
  for (; term != nullptr; term = term->next) {
    if (term->op & kClassSubList) {
      if (term->operand != nullptr || !CheckClassList(term->sub)) return false;
    } else if (term->operand == nullptr || !term->operand->IsString()) {
      return false;
    }
  }
  return true;
}

bool CheckPattern(const PatternElement* element) {
  if (element == nullptr) return false;
  for (; element != nullptr; element = element->next) {
    if (element->kind == kElementString) {
      if (element->subject == nullptr || element->classes != nullptr) return false;
    } else if (element->kind == kElementClass) {
      if (element->subject != nullptr || !CheckClassList(element->classes)) return false;
      if ((element->min && !element->min->IsNumber()) || (element->max && !element->max->IsNumber()))
        return false;
    } else {
      return false;
    }
    for (const Capture* c = element->captures; c != nullptr; c = c->next) {
      if (c->target == nullptr || !c->target->IsNamed()) return false;
      // Append needs a string target. Every other mode must be exactly kCaptureStore, which puts
      // no condition on the target's type.
      if (c->mode == kCaptureAppend ? !c->target->IsString() : c->mode != kCaptureStore) return false;
    }
  }
  return true;
}

bool CheckJump(const Statement& s) {
  if (s.kind & kJumpLabel) return s.label != nullptr && s.arg == s.label->special;
  const uint16_t unit = s.arg & kUnitMask;
  if (!(s.kind & (kJumpPosition | kJumpSwitch))) return false;
  if (unit == kUnitTextStart || unit == kUnitTextEnd) return s.operand == nullptr;
  if (s.operand == nullptr) return false;
  // The two switches need kJumpSwitch; the units left over must be position moves with a number.
  // kJumpPosition alone passes with kUnitLines but fails with kUnitWindow.
  if (unit == kUnitVariable) return (s.kind & kJumpSwitch) && s.operand->IsString();
  if (unit == kUnitWindow) return (s.kind & kJumpSwitch) && s.operand->IsNumber();
  return (s.kind & kJumpPosition) && s.operand->IsNumber();
}

bool CheckSearch(const Statement& s) {
  const bool low = (s.arg & kRangeLow) != 0;
  if ((s.arg & kRangeHigh) && !low) return false;
  // kRangeLow alone decides whether both bound pointers must be set or both null, so a single
  // bound still has to fill both.
  if (low != (s.low != nullptr) || low != (s.high != nullptr)) return false;
  if (s.replacement != nullptr && !CheckExpressionList(s.replacement)) return false;
  return CheckPattern(s.pattern);
}

}  // namespace

bool CheckCompiledProgram() {
  const CompiledProgram& p = g_program;
  if ((p.first_statement == nullptr) != (p.last_statement == nullptr)) return false;
  // A null start statement counts as seen, which lets an empty program pass; otherwise the walk
  // below has to meet it.
  bool startSeen = p.start_statement == nullptr;
  const Statement* last = nullptr;
  for (const Statement* s = p.first_statement; s != nullptr; s = s->next) {
    last = s;
    if (s == p.start_statement) startSeen = true;
    bool ok = false;
    switch (s->kind & kStatementKindMask) {
      case kStatementLabel: ok = true; break;
      case kStatementTest:
        // The type bits are intersected, not compared, because the first term may carry both:
        // kTestNumber in kind (0x0100) passes against a type of 0x0300.
        ok = s->expression != nullptr && (s->kind & (kTestNumber | kTestString)) != 0 &&
             (s->expression->type & s->kind & (kTestNumber | kTestString)) != 0 &&
             CheckExpressionList(s->expression);
        break;
      case kStatementJump: ok = CheckJump(*s); break;
      case kStatementSearch: ok = CheckSearch(*s); break;
      default: break;
    }
    if (!ok) return false;
  }
  // Catches a last_statement that was not moved along when a statement was appended.
  if (last != p.last_statement || !startSeen) return false;
  // A label without a target is accepted here; one with a target must point at a label piece.
  for (const Label* l = p.first_label; l != nullptr; l = l->next)
    if (l->target != nullptr && (l->target->kind & kStatementKindMask) != kStatementLabel)
      return false;
  return true;
}

Label* FindLabel(const char* name, uint16_t length) {
  // Lengths are compared first, so memcmp stays within both names, which need no terminator.
  for (Label* label = g_program.first_label; label != nullptr; label = label->next)
    if (label->nameLength == length && std::memcmp(label->name, name, length) == 0) return label;
  return nullptr;
}

Label* LabelFor(const char* name, uint16_t length) {
  if (Label* label = FindLabel(name, length)) return label;
  Label* label = &g_program.labels.emplace_back();
  // Only the pointer is stored, so the bytes of name must live as long as the label.
  label->name = name;
  label->nameLength = length;
  if (g_program.last_label != nullptr)
    g_program.last_label->next = label;
  else
    g_program.first_label = label;
  g_program.last_label = label;
  return label;
}

}  // namespace vdx
