// Character-class tables of class elements: built from the class expression
// by precedence climbing over the flat ClassTerm list, cached in the element
// and rebuilt when a string variable used in a class has changed (the class
// generation counter of the value layer). Called by the pattern matcher.
#include "exec/class_table.h"

#include <string_view>

#include "language/character_kind.h"
#include "language/keyword_table.h"
#include "language/operator_code.h"
#include "language/value.h"

namespace vdx {

namespace {

// Predefined class variables carry one of these bits in their class word;
// each selects byte kinds.
struct KindClass {
  uint16_t class_bit;
  uint8_t kind_mask;
};
constexpr KindClass kKindClasses[] = {
    {0x0001, kKindLetterMask},  // letters
    {0x0002, kKindDigit},       // digits
    {0x0004, kKindSpecial},     // specials
    {0x0008, kKindWhite},       // ws
};

uint8_t KindMaskOf(uint16_t klass) {
  uint8_t mask = 0;
  for (const KindClass& k : kKindClasses)
    if (klass & k.class_bit) mask |= k.kind_mask;
  return mask;
}

// operand -> ['-'] (string | '(' class ')')
Status BuildOperand(const ClassTerm* term, ClassTable& table) {
  if (term->op & kClassSubList) {
    const ClassTerm* ignored = nullptr;
    return BuildClassTable(term->sub, 0, table, ignored);
  }
  table.fill(0);
  Value* operand = term->operand;
  if (operand == nullptr) return kOk;
  if (uint8_t mask = KindMaskOf(operand->klass); mask != 0) {
    for (int b = 0; b < 256; ++b) {
      uint8_t kind = CharacterKind(static_cast<uint8_t>(b));
      if (kind & kKindLetterMask) kind &= kKindLetterMask;  // the letter index is no kind
      if (kind & mask) table[static_cast<size_t>(b)] = 0xFF;
    }
    return kOk;
  }
  // The string nl is LF alone, but its class takes both line-end bytes so
  // that class patterns work on LF and CR LF files alike.
  if (operand->klass == kClassNewline) {
    table['\r'] = 0xFF;
    table['\n'] = 0xFF;
    return kOk;
  }
  // A $ variable's changes must reach this table.
  if (!operand->name.empty() && operand->name[0] == '$') operand->flags |= kValueInClass;
  std::string_view bytes;
  if (Status s = GetString(*operand, &bytes); s != kOk) return s;
  for (char c : bytes) table[static_cast<uint8_t>(c)] = 0xFF;
  return kOk;
}

void Combine(uint16_t op, ClassTable& left, const ClassTable& right) {
  switch (OperatorNumber(op)) {
    case kNumPlus:
      for (size_t b = 0; b < 256; ++b)
        if (right[b]) left[b] = 0xFF;
      break;
    case kNumMinus:
      for (size_t b = 0; b < 256; ++b)
        if (right[b]) left[b] = 0;
      break;
    case kNumRange: {
      int lo = 256, hi = -1;
      for (int b = 0; b < 256 && lo == 256; ++b)
        if (left[static_cast<size_t>(b)]) lo = b;
      for (int b = 255; b >= 0 && hi == -1; --b)
        if (right[static_cast<size_t>(b)]) hi = b;
      if (lo == 256 && hi == -1) break;  // both empty: nothing to span
      if (hi >= lo) {
        for (int b = lo; b <= hi; ++b) left[static_cast<size_t>(b)] = 0xFF;
      } else {  // wraps around
        for (int b = lo; b < 256; ++b) left[static_cast<size_t>(b)] = 0xFF;
        for (int b = 0; b <= hi; ++b) left[static_cast<size_t>(b)] = 0xFF;
      }
      break;
    }
    default:
      break;  // the parser admits no other operator
  }
}

}  // namespace

Status BuildClassTable(const ClassTerm* term, uint16_t precedence, ClassTable& table,
                       const ClassTerm*& rest) {
  rest = term;
  if (term == nullptr) {
    table.fill(0);
    return kOk;
  }
  if (Status s = BuildOperand(term, table); s != kOk) return s;
  if (term->op & kClassComplement)
    for (uint8_t& entry : table) entry = entry ? 0 : 0xFF;
  const ClassTerm* current = term;
  while (current != nullptr && OperatorPrecedence(current->op) > precedence) {
    uint16_t op = current->op;
    ClassTable right;
    const ClassTerm* next = nullptr;
    if (current->next == nullptr) break;  // malformed list: an operator without operand
    if (Status s = BuildClassTable(current->next, OperatorPrecedence(op), right, next); s != kOk)
      return s;
    Combine(op, table, right);
    current = next;
  }
  rest = current;
  return kOk;
}

Status RefreshClassTable(PatternElement& element) {
  uint32_t generation = g_values.class_generation;
  if (element.stamp >= generation) return kOk;
  if (element.classes == nullptr) {
    element.table.clear();
    element.stamp = 0xFFFFFFFFu;
    return kOk;
  }
  ClassTable table;
  const ClassTerm* rest = nullptr;
  if (Status s = BuildClassTable(element.classes, 0, table, rest); s != kOk) return s;
  element.table.assign(table.begin(), table.end());
  // Reading a variable's first string may have moved the counter; the
  // table reflects everything up to now.
  element.stamp = g_values.class_generation;
  return kOk;
}

}  // namespace vdx
