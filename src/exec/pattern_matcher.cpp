// Pattern matcher: decides whether a pattern chain matches at one block
// offset and how long the match is. A class element in the middle of a
// chain tries its counts from the minimum up (shortest first); the last
// element takes the longest run. Called by the search statement; reads
// operands through language/value, class tables through exec/class_table.
//
// The chain is matched by recursion over its elements. Every attempt on an
// element at a given offset sees the same text and the same remaining
// count (available shrinks exactly as the offset grows), so a chain that
// failed there fails again: such failures are remembered for the rest of
// one top-level attempt, which keeps chains of several class elements from
// retrying the same tails over and over. A bare class element without a
// maximum can reach every later offset, so once it failed at an offset it
// fails at every offset after it too; that bound makes chains of bare
// class elements linear in the window.
#include "exec/pattern_matcher.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "exec/class_table.h"
#include "language/character_kind.h"
#include "language/value.h"

namespace vdx {

namespace {

// Failure memo of the current top-level attempt: entry (depth, offset -
// start) holds the attempt's epoch when that tail failed there. Grows to
// the longest chain seen and is reused; epochs make clearing unnecessary.
struct FailureMemo {
  std::vector<uint32_t> entries;  // depth * kSpan + relative offset
  std::vector<uint16_t> fails_from;  // per depth: relative offset (kSpan: none)
  uint32_t epoch = 0;
  static constexpr size_t kSpan = kMaxMatch + 1;
};
FailureMemo g_memo;

struct Attempt {
  const MatchText& text;
  uint16_t start;     // offset of the top-level attempt
  bool memo = false;  // the memo is set up: some class element has a successor
  Status error = kOk;
};

// GetString and GetShort without the call for what most operands are: no
// call, no element reference, a string held with no window on it. The
// same results; the rest goes through the full reads.
bool IsQuickString(const Value& v) {
  return !(v.flags & (kValueCall | kValueElementRef)) && v.has_string && v.window_count == 0;
}

Status ReadString(Value& v, std::string_view* out) {
  if (IsQuickString(v)) {
    *out = v.text;
    return kOk;
  }
  return GetString(v, out);
}

Status ReadShort(Value& v, int16_t* out) {
  if (!v.IsCall()) {
    *out = static_cast<int16_t>(static_cast<uint16_t>(v.number));
    return kOk;
  }
  return GetShort(v, out);
}

bool IsCwordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int16_t MatchFrom(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                  int available);

// A tail attempted from inside a class element's loop, through the memo.
int16_t MatchTail(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                  int available) {
  const size_t relative = static_cast<size_t>(offset - at.start);
  if (relative >= g_memo.fails_from[depth]) return kNoMatch;
  size_t slot = depth * FailureMemo::kSpan + relative;
  if (slot < g_memo.entries.size() && g_memo.entries[slot] == g_memo.epoch) return kNoMatch;
  int16_t r = MatchFrom(at, element, depth, offset, available);
  if (r < 0 && at.error == kOk && slot < g_memo.entries.size()) g_memo.entries[slot] = g_memo.epoch;
  return r;
}

// A bare class element without a maximum failed at offset: so it does at
// every later one.
void NoteBareFailure(const Attempt& at, const PatternElement* element, size_t depth,
                     uint16_t offset) {
  if (!at.memo) return;
  if (element->max != nullptr || !element->table.empty() || element->classes != nullptr) return;
  uint16_t relative = static_cast<uint16_t>(offset - at.start);
  if (relative < g_memo.fails_from[depth]) g_memo.fails_from[depth] = relative;
}

int16_t MatchClass(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                   int available) {
  int minimum = 1;
  int maximum = kMaxMatch;
  if (element->min != nullptr) {
    int16_t v = 0;
    if ((at.error = ReadShort(*element->min, &v)) != kOk) return kNoMatch;
    minimum = v;
  }
  if (minimum > available) {
    NoteBareFailure(at, element, depth, offset);
    return kNoMatch;
  }
  if (element->max != nullptr) {
    int16_t v = 0;
    if ((at.error = ReadShort(*element->max, &v)) != kOk) return kNoMatch;
    maximum = v;
  }
  if (maximum > available) maximum = available;
  if ((at.error = RefreshClassTable(*element)) != kOk) return kNoMatch;
  const uint8_t* table = element->table.empty() ? nullptr : element->table.data();
  const uint8_t* bytes = at.text.block + offset;

  int count = 0;
  int remaining = maximum;
  PatternElement* successor = element->next;
  for (;;) {
    if (count >= minimum && successor != nullptr) {
      int16_t r = MatchTail(at, successor, depth + 1, static_cast<uint16_t>(offset + count),
                            available - count);
      if (at.error != kOk) return kNoMatch;
      if (r >= 0) {
        element->matchStart = offset;
        element->matchLength = static_cast<uint16_t>(count);
        return static_cast<int16_t>(count + r);
      }
    }
    if (remaining <= 0) break;
    if (table != nullptr && table[bytes[count]] == 0) break;
    ++count;
    --remaining;
  }
  if (count < minimum || successor != nullptr) {
    NoteBareFailure(at, element, depth, offset);
    return kNoMatch;
  }
  element->matchStart = offset;
  element->matchLength = static_cast<uint16_t>(count);
  return static_cast<int16_t>(count);
}

int16_t MatchString(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                    int available) {
  std::string_view operand;
  if (element->subject == nullptr) return kNoMatch;
  if ((at.error = ReadString(*element->subject, &operand)) != kOk) return kNoMatch;
  int n = static_cast<int>(operand.size());
  if (n > available) return kNoMatch;
  const uint8_t* bytes = at.text.block + offset;
  const bool case_sensitive = (element->options & kOptionCaseSensitive) != 0;
  for (int i = 0; i < n; ++i) {
    uint8_t t = bytes[i];
    uint8_t p = static_cast<uint8_t>(operand[static_cast<size_t>(i)]);
    if (t != p && (case_sensitive || ToLowerChar(t) != ToLowerChar(p))) return kNoMatch;
  }
  if (element->options & (kOptionWord | kOptionCword)) {
    uint8_t before = offset > 0            ? at.text.block[offset - 1]
                     : at.text.before >= 0 ? static_cast<uint8_t>(at.text.before)
                                           : 0;
    uint8_t after = offset + n < at.text.used ? at.text.block[offset + n] : 0;
    if ((element->options & kOptionWord) && (IsLetter(before) || IsLetter(after))) return kNoMatch;
    if ((element->options & kOptionCword) && (IsCwordByte(before) || IsCwordByte(after)))
      return kNoMatch;
  }
  int r = 0;
  if (element->next != nullptr) {
    r = MatchFrom(at, element->next, depth + 1, static_cast<uint16_t>(offset + n), available - n);
    if (r < 0) return kNoMatch;
  }
  element->matchStart = offset;
  element->matchLength = static_cast<uint16_t>(n);
  return static_cast<int16_t>(n + r);
}

int16_t MatchFrom(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                  int available) {
  if (element->kind == kElementClass) return MatchClass(at, element, depth, offset, available);
  return MatchString(at, element, depth, offset, available);
}

}  // namespace

int16_t MatchElements(const MatchText& text, uint16_t offset, uint16_t available,
                      PatternElement* element, Status& error) {
  error = kOk;
  if (element == nullptr) return kNoMatch;
  if (available > kMaxMatch) available = kMaxMatch;
  if (offset > text.used) return kNoMatch;
  if (available > text.used - offset) available = static_cast<uint16_t>(text.used - offset);

  // Only a class element with a successor retries tails; without one the
  // memo is neither read nor set up.
  size_t depth = 0;
  bool retries = false;
  for (PatternElement* e = element; e != nullptr; e = e->next) {
    ++depth;
    if (e->kind == kElementClass && e->next != nullptr) retries = true;
  }
  if (retries) {
    size_t needed = depth * FailureMemo::kSpan;
    if (g_memo.entries.size() < needed) g_memo.entries.assign(needed, 0);
    if (g_memo.fails_from.size() < depth) g_memo.fails_from.resize(depth);
    std::fill(g_memo.fails_from.begin(), g_memo.fails_from.begin() + static_cast<long>(depth),
              static_cast<uint16_t>(FailureMemo::kSpan));
    if (++g_memo.epoch == 0) {  // wrapped: old marks could alias the new epoch
      std::fill(g_memo.entries.begin(), g_memo.entries.end(), 0);
      g_memo.epoch = 1;
    }
  }

  Attempt at{text, offset, retries};
  int16_t r = MatchFrom(at, element, 0, offset, available);
  error = at.error;
  return at.error != kOk ? kNoMatch : r;
}

bool LeadCannotMatch(PatternElement& element, const uint8_t* bytes, uint16_t available) {
  if (element.kind == kElementString) {
    if (element.subject == nullptr || !IsQuickString(*element.subject)) return false;
    const std::string& s = element.subject->text;
    if (s.empty()) return false;
    if (s.size() > available) return true;
    const uint8_t t = bytes[0];
    const uint8_t p = static_cast<uint8_t>(s[0]);
    if (t == p) return false;
    return (element.options & kOptionCaseSensitive) || ToLowerChar(t) != ToLowerChar(p);
  }
  // A class: its table must be current (refreshing it may read variables)
  // and its counts plain, as the matcher reads both before the first byte.
  if (element.kind != kElementClass || element.classes == nullptr) return false;
  if (element.stamp < g_values.class_generation || element.table.size() != 256) return false;
  if ((element.min != nullptr && element.min->IsCall()) ||
      (element.max != nullptr && element.max->IsCall()))
    return false;
  int16_t minimum = 1;
  if (element.min != nullptr) minimum = static_cast<int16_t>(static_cast<uint16_t>(element.min->number));
  if (minimum < 1) return false;
  if (minimum > available) return true;
  return element.table[bytes[0]] == 0;
}

}  // namespace vdx
