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
//
// Across starts, what a tail proved stays true while nothing it reads can
// change. Invariants of that memory:
//  1. It is kept per pattern, for tails whose elements read only plain
//     operands (no call, no element reference); tables are read as built.
//  2. Its entries belong to one context: the search text's block, the
//     class generation and the matcher's generation, which the run loop
//     moves whenever text, variables or window may have changed. A change
//     of context voids every entry (a new epoch).
//  3. A failure is stored with the end of the window it was found in, or
//     with "any end" when no element reached that end. Shrinking the
//     window never turns a failure into a match, so an entry holds for
//     every attempt whose window ends at or before the stored end.
//  4. A class element without a maximum whose run goes on from the byte
//     before tries, at an offset, a part of the tails it tried one byte
//     earlier: a failure there is a failure here.
// And before trying, a literal the pattern must contain is looked for in
// the part of the window where it could lie (kept plain operands only and
// current tables, so that skipping the attempt skips no effect); the scan
// remembers how far it found nothing.
#include "exec/pattern_matcher.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "exec/class_table.h"
#include "exec/literal_scan.h"
#include "language/character_kind.h"
#include "language/value.h"

namespace vdx {

PatternMatcherState g_pattern_matcher;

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

constexpr size_t kRing = 1024;           // holds every offset from the byte before a start to its window end
constexpr size_t kRememberedDepth = 16;  // longest chain remembered across starts
constexpr size_t kMemories = 8;          // patterns remembered at once
constexpr int64_t kAnyEnd = std::numeric_limits<int64_t>::max();

struct Remembered {
  uint64_t key = 0;        // epoch << 32 | text position; 0: empty
  int64_t window_end = 0;  // the failure holds for windows ending at or before it
};

// What one pattern proved at earlier starts, in one context.
struct PatternMemory {
  uint32_t id = 0;
  uint32_t epoch = 0;
  uint32_t generation = 0;
  uint32_t class_generation = 0;
  const uint8_t* block = nullptr;
  int64_t block_start = 0;
  uint16_t used = 0;
  int16_t before = -1;
  std::vector<Remembered> entries;  // depth * kRing
  // The required literal: no match of it starts in [clear_from, clear_to);
  // when found, one starts at clear_to.
  int64_t clear_from = 0;
  int64_t clear_to = -1;
  bool found = false;
};

struct MatcherMemory {
  std::vector<PatternMemory> patterns;
  size_t next_victim = 0;
  uint32_t epoch = 0;
  uint32_t next_id = 0;  // never reset: compiled patterns keep their ids
};
MatcherMemory g_memory;

uint32_t NewEpoch() {
  if (++g_memory.epoch == 0) {  // wrapped: old keys could alias the new epochs
    for (PatternMemory& m : g_memory.patterns) std::fill(m.entries.begin(), m.entries.end(), Remembered{});
    g_memory.epoch = 1;
  }
  return g_memory.epoch;
}

// The memory of the pattern led by `head`, in the context of `text`.
PatternMemory& MemoryFor(PatternElement& head, const MatchText& text) {
  if (head.memory_id == 0) {
    if (++g_memory.next_id == 0) ++g_memory.next_id;
    head.memory_id = g_memory.next_id;
  }
  PatternMemory* m = nullptr;
  for (PatternMemory& p : g_memory.patterns)
    if (p.id == head.memory_id) m = &p;
  if (m == nullptr) {
    if (g_memory.patterns.size() < kMemories) {
      m = &g_memory.patterns.emplace_back();
    } else {
      m = &g_memory.patterns[g_memory.next_victim++ % kMemories];
    }
    m->id = head.memory_id;
    m->epoch = 0;  // no context yet
  }
  const int64_t block_start = static_cast<int64_t>(text.cursor_position) - text.cursor_offset;
  if (m->epoch == 0 || m->generation != g_pattern_matcher.generation ||
      m->class_generation != g_values.class_generation || m->block != text.block ||
      m->block_start != block_start || m->used != text.used || m->before != text.before) {
    m->epoch = NewEpoch();
    m->generation = g_pattern_matcher.generation;
    m->class_generation = g_values.class_generation;
    m->block = text.block;
    m->block_start = block_start;
    m->used = text.used;
    m->before = text.before;
    m->clear_from = 0;
    m->clear_to = -1;
    m->found = false;
  }
  return *m;
}

struct Attempt {
  const MatchText& text;
  uint16_t start;     // offset of the top-level attempt
  bool memo = false;  // the memo is set up: some class element has a successor
  Status error = kOk;
  // Across starts (null: not remembered): tails from steady_depth on read
  // only plain operands.
  PatternMemory* memory = nullptr;
  size_t steady_depth = 0;
  int64_t base = 0;          // text position of block offset 0
  int64_t window_end = 0;    // text position where this attempt's window ends
  bool end_touched = false;  // the tail being tried reached the window end
  bool effects = false;      // an operand was evaluated or a table built
};

// GetString and GetShort without the call for what most operands are: no
// call, no element reference, a string held with no window on it. The
// same results; the rest goes through the full reads.
bool IsQuickString(const Value& v) {
  return !(v.flags & (kValueCall | kValueElementRef)) && v.has_string && v.window_count == 0;
}

Status ReadString(Attempt& at, Value& v, std::string_view* out) {
  if (IsQuickString(v)) {
    *out = v.text;
    return kOk;
  }
  at.effects = true;
  return GetString(v, out);
}

int16_t PlainShort(const Value& v) { return static_cast<int16_t>(static_cast<uint16_t>(v.number)); }

Status ReadShort(Attempt& at, Value& v, int16_t* out) {
  if (!v.IsCall()) {
    *out = PlainShort(v);
    return kOk;
  }
  at.effects = true;
  return GetShort(v, out);
}

bool IsSteadyNumber(const Value* v) { return v == nullptr || (!v->IsCall() && !v->IsElementRef()); }

// Reading the element's operands has no effect and gives the same values
// until something is assigned.
bool IsSteady(const PatternElement& e) {
  if (e.kind == kElementClass) return IsSteadyNumber(e.min) && IsSteadyNumber(e.max);
  return e.subject == nullptr || IsQuickString(*e.subject);
}

// The byte is in the element's class, by a table that is current.
bool InCurrentClass(const PatternElement& e, uint8_t byte) {
  if (e.classes == nullptr) return true;
  return e.stamp >= g_values.class_generation && e.table.size() == 256 && e.table[byte] != 0;
}

Remembered& SlotOf(PatternMemory& m, size_t depth, int64_t position) {
  return m.entries[depth * kRing + (static_cast<uint64_t>(position) & (kRing - 1))];
}

uint64_t KeyOf(const PatternMemory& m, int64_t position) {
  return static_cast<uint64_t>(m.epoch) << 32 | static_cast<uint32_t>(position);
}

// The window end up to which the tail at depth is known to fail at
// position, or -1 when nothing that holds for this attempt is known.
int64_t RecalledEnd(Attempt& at, size_t depth, int64_t position) {
  const Remembered& r = SlotOf(*at.memory, depth, position);
  if (r.key != KeyOf(*at.memory, position) || r.window_end < at.window_end) return -1;
  return r.window_end;
}

void Remember(Attempt& at, size_t depth, int64_t position, int64_t window_end) {
  Remembered& r = SlotOf(*at.memory, depth, position);
  r.key = KeyOf(*at.memory, position);
  r.window_end = window_end;
}

int16_t MatchFrom(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                  int available);

// A steady tail through the memory across starts.
int16_t MatchRemembering(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                         int available) {
  const int64_t position = at.base + offset;
  int64_t known = RecalledEnd(at, depth, position);
  if (known < 0 && element->kind == kElementClass && element->max == nullptr && offset > 0 &&
      InCurrentClass(*element, at.text.block[offset - 1])) {
    known = RecalledEnd(at, depth, position - 1);
    if (known >= 0) Remember(at, depth, position, known);
  }
  if (known >= 0) {
    if (known != kAnyEnd) at.end_touched = true;
    return kNoMatch;
  }
  const bool outer_touched = at.end_touched;
  at.end_touched = false;
  const int16_t r = MatchFrom(at, element, depth, offset, available);
  if (r < 0 && at.error == kOk) Remember(at, depth, position, at.end_touched ? at.window_end : kAnyEnd);
  at.end_touched = at.end_touched || outer_touched;
  return r;
}

// A tail attempted from inside a class element's loop, through the memo.
int16_t MatchTail(Attempt& at, PatternElement* element, size_t depth, uint16_t offset,
                  int available) {
  const size_t relative = static_cast<size_t>(offset - at.start);
  if (relative >= g_memo.fails_from[depth]) {
    at.end_touched = true;  // found within this window
    return kNoMatch;
  }
  if (at.memory != nullptr && depth >= at.steady_depth)
    return MatchRemembering(at, element, depth, offset, available);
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
    if ((at.error = ReadShort(at, *element->min, &v)) != kOk) return kNoMatch;
    minimum = v;
  }
  if (minimum > available) {
    at.end_touched = true;
    NoteBareFailure(at, element, depth, offset);
    return kNoMatch;
  }
  if (element->max != nullptr) {
    int16_t v = 0;
    if ((at.error = ReadShort(at, *element->max, &v)) != kOk) return kNoMatch;
    maximum = v;
  }
  const bool capped = maximum > available;
  if (capped) maximum = available;
  if (element->stamp < g_values.class_generation) {  // stale: built anew
    at.effects = true;
    if ((at.error = RefreshClassTable(*element)) != kOk) return kNoMatch;
  }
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
    if (remaining <= 0) {
      if (capped) at.end_touched = true;
      break;
    }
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
  if ((at.error = ReadString(at, *element->subject, &operand)) != kOk) return kNoMatch;
  int n = static_cast<int>(operand.size());
  if (n > available) {
    at.end_touched = true;
    return kNoMatch;
  }
  if (!LiteralEquals(at.text.block + offset, operand, (element->options & kOptionCaseSensitive) != 0))
    return kNoMatch;
  if (!PassesWordChecks(at.text, element->options, offset, static_cast<size_t>(n))) return kNoMatch;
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
  ++g_pattern_matcher.steps;
  if (element->kind == kElementClass) return MatchClass(at, element, depth, offset, available);
  return MatchString(at, element, depth, offset, available);
}

bool IsLongRetry(const PatternElement& e) {
  return e.max == nullptr || e.max->IsCall() || PlainShort(*e.max) > kShortRun;
}

// What an attempt needs to know of its chain.
struct ChainFacts {
  size_t depth = 0;
  bool retries = false;       // a class element has a successor
  bool long_retries = false;  // one of them may take a long run: the shortcuts can pay
  size_t steady_depth = 0;    // the elements from this depth on are steady
  bool tables_current = true; // no class table would be built
  // The longest non-empty string after the first element, with the bytes
  // the elements before it and the whole chain take at least.
  PatternElement* literal = nullptr;
  int prefix = 0;
  int total = 0;
};

// The rest is only worked out for chains with long retries, and the
// lengths are only meaningful when every element is steady.
ChainFacts FactsOf(PatternElement* element) {
  ChainFacts f;
  for (PatternElement* e = element; e != nullptr; e = e->next) {
    if (e->kind == kElementClass && e->next != nullptr) {
      f.retries = true;
      if (IsLongRetry(*e)) f.long_retries = true;
    }
    ++f.depth;
  }
  if (!f.long_retries) return f;
  size_t depth = 0;
  for (PatternElement* e = element; e != nullptr; e = e->next, ++depth) {
    if (!IsSteady(*e)) f.steady_depth = depth + 1;
    int least = 0;
    if (e->kind == kElementClass) {
      least = e->min == nullptr ? 1 : std::max<int>(PlainShort(*e->min), 0);
      if (e->classes != nullptr && (e->stamp < g_values.class_generation || e->table.size() != 256))
        f.tables_current = false;
    } else if (e->subject != nullptr) {
      least = static_cast<int>(e->subject->text.size());
      if (depth > 0 && least > 0 &&
          (f.literal == nullptr || static_cast<size_t>(least) > f.literal->subject->text.size())) {
        f.literal = e;
        f.prefix = f.total;
      }
    }
    f.total += least;
  }
  return f;
}

// Whether the literal element matches at some block offset in [from,
// last], through what earlier scans in this context found.
bool LiteralWithin(PatternMemory& m, const MatchText& text, const PatternElement& literal,
                   uint16_t from, uint16_t last) {
  const int64_t a = m.block_start + from;
  const int64_t b = m.block_start + last;
  int64_t scan_from = a;
  if (a >= m.clear_from && a <= m.clear_to) {
    if (m.found) return m.clear_to <= b;
    if (b < m.clear_to) return false;
    scan_from = m.clear_to;
  } else {
    m.clear_from = a;
  }
  const int32_t q = FindLiteral(text, literal.subject->text, literal.options,
                                static_cast<uint16_t>(scan_from - m.block_start), last);
  m.found = q >= 0;
  m.clear_to = q >= 0 ? m.block_start + q : b + 1;
  return m.found;
}

}  // namespace

int16_t MatchElements(const MatchText& text, uint16_t offset, uint16_t available,
                      PatternElement* element, Status& error) {
  error = kOk;
  if (element == nullptr) return kNoMatch;
  if (available > kMaxMatch) available = kMaxMatch;
  if (offset > text.used) return kNoMatch;
  if (available > text.used - offset) available = static_cast<uint16_t>(text.used - offset);

  // A lone string (the common pattern) retries nothing: no memo, no
  // memory across starts, no scan for a later literal; it is matched as
  // MatchString matches it, without an attempt's set-up.
  if (g_pattern_matcher.lone_string && element->kind == kElementString &&
      element->next == nullptr) {
    ++g_pattern_matcher.steps;
    if (element->subject == nullptr) return kNoMatch;
    std::string_view operand;
    Value& subject = *element->subject;
    if (IsQuickString(subject)) {
      operand = subject.text;
    } else {
      error = GetString(subject, &operand);
      ForgetAcrossStarts();
      if (error != kOk) return kNoMatch;
    }
    const size_t n = operand.size();
    if (n > available ||
        !LiteralEquals(text.block + offset, operand, (element->options & kOptionCaseSensitive) != 0) ||
        !PassesWordChecks(text, element->options, offset, n))
      return kNoMatch;
    element->matchStart = offset;
    element->matchLength = static_cast<uint16_t>(n);
    return static_cast<int16_t>(n);
  }

  const ChainFacts facts = FactsOf(element);
  // Chains whose classes take only short runs cost little per start as
  // they are; the shortcuts would cost them more than they save.
  const bool remember = g_pattern_matcher.across_starts && facts.long_retries &&
                        facts.steady_depth < facts.depth && facts.depth <= kRememberedDepth;
  const bool scan = g_pattern_matcher.literal_scan && facts.long_retries &&
                    facts.steady_depth == 0 && facts.tables_current && facts.literal != nullptr;
  PatternMemory* memory = remember || scan ? &MemoryFor(*element, text) : nullptr;

  // No effect is skipped: every operand is plain and every table current.
  if (scan) {
    const int from = offset + facts.prefix;
    const int last = offset + available - (facts.total - facts.prefix);
    if (last < from || !LiteralWithin(*memory, text, *facts.literal, static_cast<uint16_t>(from),
                                      static_cast<uint16_t>(last)))
      return kNoMatch;
  }

  // Only a class element with a successor retries tails; without one the
  // memo is neither read nor set up.
  const size_t depth = facts.depth;
  if (facts.retries) {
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

  Attempt at{text, offset, facts.retries};
  if (remember) {
    if (memory->entries.size() < depth * kRing) memory->entries.resize(depth * kRing);
    at.memory = memory;
    at.steady_depth = facts.steady_depth;
    at.base = memory->block_start;
    at.window_end = at.base + offset + available;
  }
  int16_t r = at.memory != nullptr && at.steady_depth == 0
                  ? MatchRemembering(at, element, 0, offset, available)
                  : MatchFrom(at, element, 0, offset, available);
  if (at.effects) ForgetAcrossStarts();
  error = at.error;
  return at.error != kOk ? kNoMatch : r;
}

bool RetriesLongRuns(const PatternElement& head) {
  for (const PatternElement* e = &head; e != nullptr; e = e->next)
    if (e->kind == kElementClass && e->next != nullptr && IsLongRetry(*e)) return true;
  return false;
}

void ResetPatternMatcher() {
  g_pattern_matcher = PatternMatcherState{};
  const uint32_t next_id = g_memory.next_id;
  g_memory = MatcherMemory{};
  g_memory.next_id = next_id;
}

void ForgetAcrossStarts() { ++g_pattern_matcher.generation; }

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
