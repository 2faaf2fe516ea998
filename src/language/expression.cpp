// Type check and evaluation of expressions by precedence climbing over the
// flat ExprTerm lists the parser builds. Called by the parser (CheckTypes),
// the run loop and the call values (Evaluate). Uses the values for operands,
// temporaries and assignment, and the scanner's operator codes.
#include "language/expression.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "language/operator_code.h"

namespace vdx {

namespace {

// What the type check requires of an operator's two operands.
enum class Rule : uint8_t {
  kCompare,    // same types; the result is a number
  kAssign,     // same types, an assignable left operand
  kSameType,   // + & ^ |
  kRightNumber,  // * (string repeat or product)
  kStrings,    // ..
  kNumbers,    // - / % << >> && ||
};

// Pairs an operator code, which holds both its number and its precedence, with the operand rule
// that CheckTypes enforces.
struct BinaryOperator {
  OperatorCode code;
  Rule rule;
};

// Every binary operator; a term whose operator is not here is -18.
constexpr BinaryOperator kBinaryOperators[] = {
    {kOpRange, Rule::kStrings},       {kOpMultiply, Rule::kRightNumber},
    {kOpDivide, Rule::kNumbers},      {kOpRemainder, Rule::kNumbers},
    {kOpPlus, Rule::kSameType},       {kOpMinus, Rule::kNumbers},
    {kOpShiftLeft, Rule::kNumbers},   {kOpShiftRight, Rule::kNumbers},
    {kOpBitAnd, Rule::kSameType},     {kOpBitXor, Rule::kSameType},
    {kOpBitOr, Rule::kSameType},      {kOpLess, Rule::kCompare},
    {kOpEqual, Rule::kCompare},       {kOpLessEqual, Rule::kCompare},
    {kOpGreater, Rule::kCompare},     {kOpNotEqual, Rule::kCompare},
    {kOpGreaterEqual, Rule::kCompare}, {kOpAssign, Rule::kAssign},
    {kOpAnd, Rule::kNumbers},         {kOpOr, Rule::kNumbers},
};
static_assert(std::size(kBinaryOperators) == 20);

// Compares by position, so expected must be kept in the same order as kBinaryOperators: kOpPlus is
// entry 4 and has to find 11 there.
constexpr bool PrecedencesAsDesigned() {
  // ..  * / %  + -  << >>  &  ^  |  comparisons  =  && ||
  constexpr uint16_t expected[] = {14, 12, 12, 12, 11, 11, 10, 10, 9, 8, 7,
                                   3,  3,  3,  3,  3,  3,  2,  1,  1};
  for (size_t i = 0; i < std::size(kBinaryOperators); ++i)
    if (OperatorPrecedence(kBinaryOperators[i].code) != expected[i]) return false;
  return true;
}
static_assert(PrecedencesAsDesigned());

const BinaryOperator* FindOperator(uint16_t op) {
  // Masks off the operand marks that share op with the operator, so the plus in `-a + b` is still
  // found although its term also carries kTermNegate.
  const uint16_t code = op & (kTermOperatorMask | kTermPrecedenceMask);
  for (const BinaryOperator& entry : kBinaryOperators)
    if (entry.code == code) return &entry;
  return nullptr;
}

int PrecedenceOf(const ExprTerm* term) { return term->op & kTermPrecedenceMask; }

// The loop condition of the climb; `=` at its own level makes it
// right-associative.
bool Continues(int p, int a) { return p > a || (p == a && a == kPrecedenceAssign); }

// Only a named variable can be a target; calls and element references are excluded even when they
// count as named.
bool Assignable(const Value& v) { return v.IsNamed() && !v.IsCall() && !v.IsElementRef(); }

// Arithmetic runs on unsigned values, where overflow wraps modulo 2^32, because signed overflow is
// undefined in C++.
int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

Status ApplyNumbers(uint16_t code, int32_t l, int32_t r, int32_t* out) {
  const uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
  switch (code) {
    case kOpPlus: *out = Wrap(ul + ur); return kOk;
    case kOpMinus: *out = Wrap(ul - ur); return kOk;
    case kOpMultiply: *out = Wrap(ul * ur); return kOk;
    case kOpDivide:
    case kOpRemainder:
      if (r == 0) return kErrInvalidOperation;
      // This quotient does not fit in 32 bits, and the plain division would be undefined, so the
      // case is answered before dividing.
      if (l == std::numeric_limits<int32_t>::min() && r == -1) {
        *out = code == kOpDivide ? l : 0;  // the quotient wraps; no trap
        return kOk;
      }
      *out = code == kOpDivide ? l / r : l % r;
      return kOk;
    case kOpShiftLeft:
    case kOpShiftRight: {
      // Only the low eight bits count: 257 shifts by 1, and -1 becomes 255. Counts of 32 or more
      // are undefined for the C++ shift, so they get fixed results: 0, or -1 when a negative
      // number is shifted right.
      const uint32_t count = ur & 0xFF;
      if (code == kOpShiftLeft) *out = count >= 32 ? 0 : Wrap(ul << count);
      else *out = count >= 32 ? (l < 0 ? -1 : 0) : (l >> count);
      return kOk;
    }
    case kOpBitAnd: *out = l & r; return kOk;
    case kOpBitXor: *out = l ^ r; return kOk;
    case kOpBitOr: *out = l | r; return kOk;
    // Both operands have already been evaluated by the time this runs, so && and || do not
    // short-circuit; a call on the right side runs even when the left side is 0.
    case kOpAnd: *out = (l != 0 && r != 0) ? 1 : 0; return kOk;
    case kOpOr: *out = (l != 0 || r != 0) ? 1 : 0; return kOk;
    default: return kErrInvalidOperation;
  }
}

// Byte-wise over the common length, unsigned; then the shorter is smaller.
int CompareBytes(std::string_view l, std::string_view r) {
  const size_t n = std::min(l.size(), r.size());
  // Skips memcmp for an empty side, whose data pointer may be null. For "ab" and "abc" the two
  // common bytes are equal, so the lengths decide and the result is -1.
  int c = n ? std::memcmp(l.data(), r.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (l.size() == r.size()) return 0;
  return l.size() < r.size() ? -1 : 1;
}

// A comparison code contains the outcome bits it accepts, so one test serves all six operators:
// order -1 selects kOutcomeLess, and the answer is 1 if the code has that bit.
int32_t Outcome(uint16_t code, int order) {
  const uint16_t bit = order < 0 ? kOutcomeLess : order == 0 ? kOutcomeEqual : kOutcomeGreater;
  return (code & bit) ? 1 : 0;
}

Status ApplyStrings(uint16_t code, std::string_view l, std::string_view r, std::string* out) {
  // out must not share storage with l or r, since it is overwritten while they are still being
  // read; Apply passes a separate result string.
  switch (code) {
    case kOpPlus:
      if (l.size() + r.size() > kMaxStringLength) return kErrStringTooLong;
      out->assign(l);
      out->append(r);
      return kOk;
    case kOpBitAnd:
    case kOpBitXor:
    case kOpBitOr: {
      // The result keeps the left operand's length, and left bytes beyond the right operand stay
      // unchanged. "AB" | " " gives "aB": 0x41 | 0x20 is 0x61, and B has no partner.
      out->assign(l);
      const size_t n = std::min(l.size(), r.size());
      for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<uint8_t>(l[i]), b = static_cast<uint8_t>(r[i]);
        const uint8_t c = code == kOpBitAnd ? (a & b) : code == kOpBitXor ? (a ^ b) : (a | b);
        (*out)[i] = static_cast<char>(c);
      }
      return kOk;
    }
    case kOpRange: {
      // Only the first byte of each side counts; an empty left side means 0 and an empty right
      // side 255. "a".."e" yields the five bytes abcde, and "z".."a" runs 122 to 255, then 0 to
      // 97, 232 bytes in all.
      const int lo = l.empty() ? 0 : static_cast<uint8_t>(l[0]);
      const int hi = r.empty() ? 255 : static_cast<uint8_t>(r[0]);
      out->clear();
      // hi < lo wraps past 255 to 0; the result has at most 256 bytes.
      for (int c = lo;; c = (c + 1) & 0xFF) {
        out->push_back(static_cast<char>(c));
        // Tested after the push, so equal bounds give one byte and an upper bound of 255 still
        // ends the loop.
        if (c == hi) break;
      }
      if (out->size() > kMaxStringLength) return kErrStringTooLong;
      return kOk;
    }
    default: return kErrInvalidOperation;
  }
}

Status Repeat(std::string_view l, int32_t n, std::string* out) {
  // n is bounded before the multiplication, which keeps the product from overflowing. A negative
  // count is reported as too long, a count of 0 gives an empty string.
  if (n < 0 || n > static_cast<int32_t>(kMaxStringLength) ||
      l.size() * static_cast<size_t>(n) > kMaxStringLength)
    return kErrStringTooLong;
  out->clear();
  for (int32_t i = 0; i < n; ++i) out->append(l);
  return kOk;
}

// Results go into the left temporary when there is one, so a chain of
// operations allocates once.
void StoreNumber(ValueHandle* left, int32_t n) {
  // Only a temporary may be overwritten; a borrowed handle refers to a program value that must
  // keep its contents. The record may have held a string, as after comparing two strings, so its
  // flags and text are reset too.
  if (left->is_temporary()) {
    Value& v = **left;
    v.flags = kValueRecord | kValueNumber;
    v.text.clear();
    v.has_string = false;
    v.number = n;
  } else {
    *left = NewTemporaryNumber(n);
  }
}

void StoreText(ValueHandle* left, std::string&& text) {
  if (left->is_temporary() && (*left)->IsString()) {
    (*left)->text = std::move(text);
  } else {
    *left = NewTemporaryString(std::move(text));
  }
}

// Applies one binary operator; on success *left holds the result.
Status Apply(const BinaryOperator& op, ValueHandle* left, ValueHandle& right) {
  // l refers to the value behind *left, and StoreNumber or StoreText may replace that handle, so l
  // must not be used after a store.
  Value& l = **left;
  Value& r = *right;
  if (op.rule == Rule::kAssign) {
    // A sign or complement has already turned the operand into a temporary, so a marked variable
    // is refused here as a target.
    if (left->is_temporary() || !Assignable(l)) return kErrInvalidAssignment;
    if (l.IsNumber() != r.IsNumber()) return kErrInvalidComparison;
    if (l.IsNumber()) {
      int32_t n = 0;
      if (Status s = GetNumber(r, &n)) return s;
      // *left stays the borrowed variable, so the assignment's result is the variable itself: in
      // `a = b = 1`, b is set first and a then reads b.
      return SetNumber(l, n);
    }
    std::string_view bytes;
    if (Status s = GetString(r, &bytes)) return s;
    return SetString(l, bytes);
  }
  if (op.rule == Rule::kCompare) {
    if (l.IsNumber() != r.IsNumber()) return kErrInvalidComparison;
    int order = 0;
    if (l.IsNumber()) {
      int32_t a = 0, b = 0;
      if (Status s = GetNumber(l, &a)) return s;
      if (Status s = GetNumber(r, &b)) return s;
      order = a < b ? -1 : a == b ? 0 : 1;
    } else {
      std::string_view view;
      if (Status s = GetString(l, &view)) return s;
      const std::string a(view);  // reading r may run code that changes l
      if (Status s = GetString(r, &view)) return s;
      order = CompareBytes(a, view);
    }
    StoreNumber(left, Outcome(op.code, order));
    return kOk;
  }
  // The left type selects the branch. A number on the left needs a number on the right, so "ab" *
  // 3 gives "ababab" while 3 * "ab" is refused.
  if (l.IsNumber()) {
    if (!r.IsNumber()) return kErrInvalidOperation;
    int32_t a = 0, b = 0, result = 0;
    if (Status s = GetNumber(l, &a)) return s;
    if (Status s = GetNumber(r, &b)) return s;
    if (Status s = ApplyNumbers(op.code, a, b, &result)) return s;
    StoreNumber(left, result);
    return kOk;
  }
  std::string_view view;
  if (Status s = GetString(l, &view)) return s;
  // Copied because view is reused for the right operand, and because reading that operand may run
  // code that changes the left one.
  const std::string a(view);
  std::string result;
  if (op.code == kOpMultiply) {
    if (!r.IsNumber()) return kErrInvalidOperation;
    int32_t n = 0;
    if (Status s = GetNumber(r, &n)) return s;
    if (Status s = Repeat(a, n, &result)) return s;
  } else {
    if (!r.IsString()) return kErrInvalidOperation;
    if (Status s = GetString(r, &view)) return s;
    if (Status s = ApplyStrings(op.code, a, view, &result)) return s;
  }
  StoreText(left, std::move(result));
  return kOk;
}

Status ApplyUnary(uint16_t marks, ValueHandle* value) {
  // Without a mark the handle stays borrowed, which Apply needs for an assignment target.
  if (!(marks & (kTermNegate | kTermComplement))) return kOk;
  // Works on a copy so that `-a` leaves the variable a unchanged.
  if (!value->is_temporary()) {
    ValueHandle copy;
    if (Status s = CopyToTemporary(**value, &copy)) return s;
    *value = std::move(copy);
  }
  Value& v = **value;
  if (v.IsNumber()) {
    uint32_t bits = static_cast<uint32_t>(v.number);
    // Negation comes before complement when both marks are set: 5 becomes -5 and then 4.
    if (marks & kTermNegate) bits = 0u - bits;
    if (marks & kTermComplement) bits = ~bits;
    v.number = Wrap(bits);
    return kOk;
  }
  if (marks & kTermNegate) return kErrInvalidOperation;
  for (char& c : v.text) c = static_cast<char>(255 - static_cast<uint8_t>(c));
  return kOk;
}

}  // namespace

// expression -> term { binary-operator term }, operators climbed by precedence
Status CheckTypes(ExprTerm* first, int precedence, uint16_t* type, ExprTerm** stop) {
  // Takes one operand, then folds in operators that bind tighter than precedence. *stop is the
  // last term consumed, and its op holds the operator the caller looks at next. In `a - b - c` the
  // call for b gets 11, meets another 11 and stops at b, so a - b is grouped first; in `a + b * c`
  // it meets 12 and takes c along. type and stop are written only on success.
  if (!first) return kErrOperandExpected;
  ExprTerm* term = first;
  uint16_t left = 0;
  bool assignable = false;
  if (term->op & kTermParenthesised) {
    ExprTerm* end = nullptr;
    if (Status s = CheckTypes(term->sub, 0, &left, &end)) return s;
    // The nested call returns its type without marking its own first term, so that is done here.
    term->sub->type |= left;
  } else {
    if (!term->operand) return kErrOperandExpected;
    left = term->operand->flags & kValueTypeBits;
    assignable = Assignable(*term->operand);
  }
  if ((term->op & kTermNegate) && left == kValueString) return kErrInvalidOperation;
  // A marked operand yields a new value, not the variable. A parenthesised one never became
  // assignable above.
  if (term->op & (kTermNegate | kTermComplement)) assignable = false;

  for (;;) {
    const int p = PrecedenceOf(term);
    if (p == 0) {
      // An operator that is not binary (~, --, ++) leaves terms behind.
      if (term->next) return kErrInvalidOperator;
      break;
    }
    if (!Continues(p, precedence)) break;
    const BinaryOperator* op = FindOperator(term->op);
    if (!op || !term->next) return kErrInvalidOperator;
    uint16_t right = 0;
    ExprTerm* right_stop = nullptr;
    if (Status s = CheckTypes(term->next, p, &right, &right_stop)) return s;
    term->next->type |= right;
    switch (op->rule) {
      case Rule::kCompare:
      case Rule::kAssign:
        if (left != right) return kErrInvalidComparison;
        if (op->rule == Rule::kAssign && !assignable) return kErrInvalidAssignment;
        // A comparison turns the type into a number, so its result can be an operand of &&; the
        // other rules keep the left type.
        if (op->rule == Rule::kCompare) left = kValueNumber;
        break;
      case Rule::kSameType:
        if (left != right) return kErrInvalidOperation;
        break;
      case Rule::kRightNumber:
        // The left type is left open and becomes the result type, since * either repeats a string
        // or multiplies numbers.
        if (right != kValueNumber) return kErrInvalidOperation;
        break;
      case Rule::kStrings:
        if (left != kValueString || right != kValueString) return kErrInvalidOperation;
        break;
      case Rule::kNumbers:
        if (left != kValueNumber || right != kValueNumber) return kErrInvalidOperation;
        break;
    }
    // From here on the left side is a computed result, so `a + b = c` is refused. In `a = b = c`
    // the second target is checked in the recursive call, with its own flag.
    assignable = false;
    term->type |= left;
    // Skips the terms the recursive call consumed and continues with the operator after them.
    term = right_stop;
  }
  *type = left;
  *stop = term;
  return kOk;
}

Status CheckExpression(ExprTerm* first, uint16_t* type) {
  ExprTerm* stop = nullptr;
  if (Status s = CheckTypes(first, 0, type, &stop)) return s;
  // The first term may already have another bit: in `s + "x" == "y"` the + marks it as a string,
  // and the comparison adds the number bit here.
  first->type |= *type;
  return kOk;
}

Status Evaluate(const ExprTerm* first, int precedence, ValueHandle* result, const ExprTerm** stop) {
  // Walks the list by the same climbing rules as CheckTypes, so a change to the grouping has to be
  // made in both. The result may be a borrowed handle to a variable.
  if (!first) return kErrOperandExpected;
  const ExprTerm* term = first;
  ValueHandle left;
  if (term->op & kTermParenthesised) {
    const ExprTerm* end = nullptr;
    if (Status s = Evaluate(term->sub, 0, &left, &end)) return s;
  } else {
    if (!term->operand) return kErrOperandExpected;
    left = ValueHandle::Borrow(term->operand);
  }
  // Marks apply before any binary operator, so `-a * b` negates a alone; on a parenthesised term
  // they apply to the whole inner result.
  if (Status s = ApplyUnary(term->op, &left)) return s;

  for (;;) {
    const int p = PrecedenceOf(term);
    if (p == 0) {
      if (term->next) return kErrInvalidOperator;
      break;
    }
    if (!Continues(p, precedence)) break;
    const BinaryOperator* op = FindOperator(term->op);
    if (!op || !term->next) return kErrInvalidOperator;
    // The left operand is read before the right one is evaluated, so calls
    // run in written order.
    if (left->IsCall() || left->IsElementRef()) {
      // Plain variables are not copied here, because Apply refuses a temporary as an assignment
      // target.
      ValueHandle copy;
      if (Status s = CopyToTemporary(*left, &copy)) return s;
      left = std::move(copy);
    }
    ValueHandle right;
    const ExprTerm* right_stop = nullptr;
    if (Status s = Evaluate(term->next, p, &right, &right_stop)) return s;
    if (Status s = Apply(*op, &left, right)) return s;
    term = right_stop;
  }
  *result = std::move(left);
  *stop = term;
  return kOk;
}

Status EvaluateExpression(const ExprTerm* first, ValueHandle* result) {
  const ExprTerm* stop = nullptr;
  ValueHandle value;
  if (Status s = Evaluate(first, 0, &value, &stop)) return s;
  // A call or element reference is read once here, so its failure is the
  // evaluation's and later reads do not run the function again.
  if (value->IsCall() || value->IsElementRef()) {
    ValueHandle copy;
    if (Status s = CopyToTemporary(*value, &copy)) return s;
    value = std::move(copy);
  }
  *result = std::move(value);
  return kOk;
}

Status EvaluateNumber(const ExprTerm* first, int32_t* out) {
  ValueHandle value;
  if (Status s = EvaluateExpression(first, &value)) return s;
  // There is no conversion between types; a string result is an error, as a number is in
  // EvaluateString.
  if (!value->IsNumber()) return kErrInvalidOperation;
  return GetNumber(*value, out);
}

Status EvaluateString(const ExprTerm* first, std::string* out) {
  ValueHandle value;
  if (Status s = EvaluateExpression(first, &value)) return s;
  if (!value->IsString()) return kErrInvalidOperation;
  std::string_view bytes;
  if (Status s = GetString(*value, &bytes)) return s;
  // The bytes are copied out because the view may point into a temporary that ends with value on
  // return.
  out->assign(bytes);
  return kOk;
}

}  // namespace vdx
