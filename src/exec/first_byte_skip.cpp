// The first-byte skip: which passes can be skipped, which bytes can start a
// match, and the scan for the next such byte. Called by exec/run_loop.
//
// A pass that begins at the start statement at a position where none of
// its searches can match fails every search, moves the cursor on by one
// byte and does nothing else, provided that:
//  1. the statements it reaches while every search fails are searches,
//     labels, jumps on the hit flag and label jumps (begin, end, a label),
//     with no loop among them: tests, moves, switches and stop have effects;
//  2. each such search can only match when its first byte is in a set that
//     is known before the pass: a leading non-empty string gives its first
//     byte (with its case partner unless case_sensitive), a leading class
//     with a minimum of at least 1 gives its table; the operands the search
//     reads before its first byte is compared are neither calls nor element
//     references, so reading them has no effect and gives the same value at
//     every position (a failing pass assigns nothing);
//  3. no key is pending, and the hit flag the pass starts with does not
//     change its course. The keyboard is not polled during the skipped
//     passes (the countdown would reach 0), or the skip makes those polls
//     itself, each at its pass's position; where one finds keys the skip
//     ends at that pass, which goes on from the statement that polled,
//     with the hit flag the failed searches before it left, and the
//     INTERRUPT prompt comes where it would have.
// A search whose pattern reads only operands without effects and whose
// class tables are current also fails where a string its pattern must
// contain after the lead cannot lie in the match window of the position.
// The cursor then moves as the end-of-pass steps would have moved it, so
// its line, column, end flag and block are those of the step-by-step run.
// A skip ends where a step would re-seek the block, so that a failed read
// ends the run at the same position, unless the read-ahead holds the
// source after the block: then it looks on in the rest of the block and
// in the read-ahead, and the cursor passes the pieces there without their
// text (text/cursor.h, PassSourceAhead), where no step would have read.
#include "exec/first_byte_skip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VDX_SKIP_AVX2 1
#endif

#include "exec/class_table.h"
#include "exec/literal_scan.h"
#include "exec/pattern_matcher.h"
#include "exec/run_loop.h"
#include "language/character_kind.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/text_block.h"
#include "text/window.h"

namespace vdx {

namespace {

// Read without effects and without failing: not a call, not *n.
bool IsPlain(const Value* v) { return v != nullptr && !v->IsCall() && !v->IsElementRef(); }
bool IsPlainOrAbsent(const Value* v) { return v == nullptr || IsPlain(v); }

bool ClassTermsArePlain(const ClassTerm* term) {
  for (; term != nullptr; term = term->next) {
    if (term->op & kClassSubList) {
      if (!ClassTermsArePlain(term->sub)) return false;
    } else if (!IsPlainOrAbsent(term->operand)) {
      return false;
    }
  }
  return true;
}

// A string read without effects: held already, with no window on it.
bool IsHeldString(const Value* v) { return IsPlain(v) && v->has_string && v->window_count == 0; }

// The elements after the lead read their operands without effects.
bool RestIsPlain(const PatternElement* e, bool* named) {
  for (; e != nullptr; e = e->next) {
    if (e->kind == kElementClass) {
      if (!IsPlainOrAbsent(e->min) || !IsPlainOrAbsent(e->max) || !ClassTermsArePlain(e->classes))
        return false;
      if ((e->min != nullptr && e->min->IsNamed()) || (e->max != nullptr && e->max->IsNamed()))
        *named = true;
    } else {
      if (!IsHeldString(e->subject)) return false;
      if (e->subject->IsNamed()) *named = true;
    }
  }
  return true;
}

// The longest non-empty string after the lead, which every match contains:
// looked for where an attempt may retry long runs, as the matcher does.
void FindRequired(const PatternElement& head, SkipLead& lead) {
  bool named = false;
  if (!RetriesLongRuns(head) || !RestIsPlain(head.next, &named)) return;
  int total = 0;
  bool first = true;
  for (const PatternElement* e = &head; e != nullptr; e = e->next, first = false) {
    int least = 0;
    if (e->kind == kElementClass) {
      least = e->min == nullptr ? 1
                                : std::max<int>(static_cast<int16_t>(static_cast<uint16_t>(e->min->number)), 0);
    } else if (first) {
      least = static_cast<int>(lead.literal.size());
    } else {
      const std::string& text = e->subject->text;
      least = static_cast<int>(text.size());
      if (!text.empty() && text.size() > lead.required.size()) {
        lead.required = text;
        lead.required_options = e->options;
        lead.prefix = total;
      }
    }
    total += least;
  }
  lead.total = total;
  lead.pattern = &head;
}

// The class tables of the pattern are current: none would be built.
bool TablesCurrent(const PatternElement* e) {
  for (; e != nullptr; e = e->next)
    if (e->kind == kElementClass && e->classes != nullptr &&
        (e->stamp < g_values.class_generation || e->table.size() != 256))
      return false;
  return true;
}

// A search whose first bytes can be known ahead of the pass.
bool IsSkippableSearch(const Statement& st, bool* fixed, bool* has_class) {
  if ((st.arg & kRangeLow) && !IsPlain(st.low)) return false;
  if ((st.arg & kRangeHigh) && !IsPlainOrAbsent(st.high)) return false;
  if (((st.arg & kRangeLow) && st.low->IsNamed()) ||
      ((st.arg & kRangeHigh) && st.high != nullptr && st.high->IsNamed()))
    *fixed = false;
  const PatternElement* e = st.pattern;
  if (e == nullptr) return false;
  bool named = false;
  if (RetriesLongRuns(*e) && RestIsPlain(e->next, &named) && named)
    *fixed = false;  // the required string may change
  if (e->kind == kElementString) {
    if (!IsPlain(e->subject)) return false;
    if (e->subject->IsNamed()) *fixed = false;
    return true;
  }
  if (e->kind != kElementClass || e->classes == nullptr) return false;  // any byte: no use
  if (!IsPlainOrAbsent(e->min) || !IsPlainOrAbsent(e->max)) return false;
  if (!ClassTermsArePlain(e->classes)) return false;
  *has_class = true;
  if (e->min != nullptr && e->min->IsNamed()) *fixed = false;
  return true;
}

// Adds the first bytes and the lead of one search; false when they cannot
// be known (an empty match is possible, or an operand failed).
bool AddLead(Statement& st, SkipPlan& plan) {
  // A column range that cannot be read fails the search at once, where
  // the step-by-step run reports it.
  int32_t column = 0;
  if ((st.arg & kRangeLow) && GetNumber(*st.low, &column) != kOk) return false;
  if ((st.arg & kRangeHigh) && st.high != nullptr && GetNumber(*st.high, &column) != kOk)
    return false;
  PatternElement& e = *st.pattern;
  SkipLead lead;
  if (e.kind == kElementString) {
    std::string_view s;
    if (GetString(*e.subject, &s) != kOk || s.empty()) return false;
    lead.literal.assign(s);
    lead.case_sensitive = (e.options & kOptionCaseSensitive) != 0;
    const uint8_t first = static_cast<uint8_t>(s[0]);
    plan.first_bytes[first] = 1;
    if (!lead.case_sensitive) {
      for (int b = 0; b < 256; ++b)
        if (ToLowerChar(static_cast<uint8_t>(b)) == ToLowerChar(first))
          plan.first_bytes[static_cast<size_t>(b)] = 1;
    }
    FindRequired(e, lead);
    plan.leads.push_back(std::move(lead));
    return true;
  }
  if (e.min != nullptr && (GetShort(*e.min, &lead.minimum) != kOk || lead.minimum < 1)) return false;
  if (RefreshClassTable(e) != kOk || e.table.size() != 256) return false;
  lead.is_class = true;
  std::copy(e.table.begin(), e.table.end(), lead.table.begin());
  for (size_t b = 0; b < 256; ++b)
    if (e.table[b]) plan.first_bytes[b] = 1;
  plan.stamps.push_back(e.stamp);
  FindRequired(e, lead);
  plan.leads.push_back(std::move(lead));
  return true;
}

// The class tables are those the set was built from.
bool StampsCurrent(const SkipPlan& plan) {
  size_t i = 0;
  for (Statement* st : plan.searches) {
    PatternElement& e = *st->pattern;
    if (e.kind != kElementClass) continue;
    if (RefreshClassTable(e) != kOk) return false;
    if (i >= plan.stamps.size() || plan.stamps[i++] != e.stamp) return false;
  }
  return true;
}

bool ComputeFirstBytes(SkipPlan& plan) {
  plan.first_bytes.fill(0);
  plan.stamps.clear();
  plan.leads.clear();
  plan.has_required = false;
  plan.have_bytes = false;
  plan.steady = false;
  plan.lone_byte = false;
  for (Statement* st : plan.searches)
    if (!AddLead(*st, plan)) return false;
  plan.has_required = std::any_of(plan.leads.begin(), plan.leads.end(),
                                  [](const SkipLead& lead) { return !lead.required.empty(); });
  plan.byte_count = 0;
  for (size_t b = 0; b < 256 && plan.byte_count < 4; ++b) {
    if (!plan.first_bytes[b]) continue;
    if (plan.byte_count < 3) plan.bytes[plan.byte_count] = static_cast<uint8_t>(b);
    ++plan.byte_count;
  }
  plan.have_bytes = plan.byte_count > 0;
  plan.steady = plan.have_bytes && plan.fixed && !plan.has_class && !plan.has_required;
  plan.lone_byte = plan.steady && plan.byte_count == 1 && plan.leads.size() == 1 &&
                   plan.leads[0].literal.size() == 1;
  plan.pair = false;
  if (plan.leads.size() == 1 && !plan.leads[0].is_class && plan.leads[0].literal.size() >= 2 &&
      plan.byte_count <= 2) {
    const SkipLead& lead = plan.leads[0];
    const uint8_t second = static_cast<uint8_t>(lead.literal[1]);
    uint8_t count = 0;
    for (int b = 0; b < 256; ++b) {
      const uint8_t c = static_cast<uint8_t>(b);
      if (c != second && (lead.case_sensitive || ToLowerChar(c) != ToLowerChar(second))) continue;
      if (count == 2) return plan.have_bytes;  // more partners than a pair holds
      plan.seconds[count++] = c;
    }
    if (count == 1) plan.seconds[1] = plan.seconds[0];
    plan.pair = true;
  }
  return plan.have_bytes;
}

#if defined(VDX_SKIP_AVX2)
const bool g_skip_has_avx2 = [] {
  __builtin_cpu_init();  // may run before the library's own detection
  return __builtin_cpu_supports("avx2") != 0;
}();

// The wide forms of the scans below, thirty-two starts at a time on
// processors that have AVX2: the offset of the first hit, or the offset
// where fewer than a full step is left (which the narrow scan goes on from).
__attribute__((target("avx2"))) size_t FindPairWide(const SkipPlan& plan, const uint8_t* p,
                                                     size_t length, bool* hit) {
  const __m256i a = _mm256_set1_epi8(static_cast<char>(plan.bytes[0]));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(plan.bytes[plan.byte_count - 1]));
  const __m256i c = _mm256_set1_epi8(static_cast<char>(plan.seconds[0]));
  const __m256i d = _mm256_set1_epi8(static_cast<char>(plan.seconds[1]));
  size_t i = 0;
  for (; i + 33 <= length; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
    const __m256i first = _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
    const __m256i next = _mm256_or_si256(_mm256_cmpeq_epi8(n, c), _mm256_cmpeq_epi8(n, d));
    const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(first, next)));
    if (mask != 0) {
      *hit = true;
      return i + static_cast<size_t>(std::countr_zero(mask));
    }
  }
  *hit = false;
  return i;
}

__attribute__((target("avx2"))) size_t FindBytesWide(const SkipPlan& plan, const uint8_t* p,
                                                      size_t length, bool* hit) {
  const __m256i a = _mm256_set1_epi8(static_cast<char>(plan.bytes[0]));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(plan.bytes[1]));
  const __m256i c = _mm256_set1_epi8(static_cast<char>(plan.bytes[plan.byte_count - 1]));
  size_t i = 0;
  for (; i + 32 <= length; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i found = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b)), _mm256_cmpeq_epi8(v, c));
    const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(found));
    if (mask != 0) {
      *hit = true;
      return i + static_cast<size_t>(std::countr_zero(mask));
    }
  }
  *hit = false;
  return i;
}
#endif

// Offset of the first byte of the set in p[0..length), or length.
size_t FindFirstByte(const SkipPlan& plan, const uint8_t* p, size_t length) {
#if defined(__SSE2__)
  // A string lead: its first two bytes are looked for together, sixteen
  // starts at a time; where only the first matches nothing can start.
  if (plan.pair) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(plan.bytes[0]));
    const __m128i b = _mm_set1_epi8(static_cast<char>(plan.bytes[plan.byte_count - 1]));
    const __m128i c = _mm_set1_epi8(static_cast<char>(plan.seconds[0]));
    const __m128i d = _mm_set1_epi8(static_cast<char>(plan.seconds[1]));
    size_t i = 0;
#if defined(VDX_SKIP_AVX2)
    if (g_skip_has_avx2 && length >= 65) {
      bool hit = false;
      i = FindPairWide(plan, p, length, &hit);
      if (hit) return i;
    }
#endif
    for (; i + 17 <= length; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i first = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
      const __m128i next = _mm_or_si128(_mm_cmpeq_epi8(n, c), _mm_cmpeq_epi8(n, d));
      const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(first, next)));
      if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
    for (; i < length; ++i)
      if (plan.first_bytes[p[i]]) return i;
    return length;
  }
  // One pass for two or three bytes (a letter and its case partner), rather
  // than a memchr for each.
  if (plan.byte_count == 2 || plan.byte_count == 3) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(plan.bytes[0]));
    const __m128i b = _mm_set1_epi8(static_cast<char>(plan.bytes[1]));
    const __m128i c = _mm_set1_epi8(static_cast<char>(plan.bytes[plan.byte_count - 1]));
    size_t i = 0;
#if defined(VDX_SKIP_AVX2)
    if (g_skip_has_avx2 && length >= 64) {
      bool hit = false;
      i = FindBytesWide(plan, p, length, &hit);
      if (hit) return i;
    }
#endif
    for (; i + 16 <= length; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                       _mm_cmpeq_epi8(v, c));
      const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hit));
      if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
    for (; i < length; ++i)
      if (plan.first_bytes[p[i]]) return i;
    return length;
  }
#endif
  if (plan.byte_count <= 3) {
    size_t at = length;
    for (uint8_t i = 0; i < plan.byte_count && at > 0; ++i) {
      const void* hit = std::memchr(p, plan.bytes[i], at);
      if (hit != nullptr) at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
    }
    return at;
  }
  const uint8_t* table = plan.first_bytes.data();
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    if (table[p[i]] | table[p[i + 1]] | table[p[i + 2]] | table[p[i + 3]]) break;
  }
  for (; i < length; ++i)
    if (table[p[i]]) return i;
  return length;
}

// Whether the lead's element can match at p, with `available` bytes of
// the span from there; a lead that reaches beyond the span may.
bool LeadMayMatch(const SkipLead& lead, const uint8_t* p, size_t available) {
  if (lead.is_class) {
    const size_t n = static_cast<size_t>(lead.minimum);
    if (n > available) return true;
    size_t i = 0;
    while (i < n && lead.table[p[i]]) ++i;
    return i == n;
  }
  const size_t n = lead.literal.size();
  if (n > available) return true;
  return LiteralEquals(p, lead.literal, lead.case_sensitive);
}

// The span's bytes as the matcher sees them, from the cursor on.
struct RequiredScan {
  MatchText text;
  uint16_t cursor_offset = 0;
};

// The first place in [from, last] where the lead's required string
// matches, or -1. Positions count from the cursor.
int64_t NextRequired(SkipLead& lead, const RequiredScan& scan, int64_t from, int64_t last) {
  int64_t scan_from = from;
  if (from >= lead.clear_from && from <= lead.clear_to) {
    if (lead.found) return lead.clear_to;
    if (lead.clear_to > last) return -1;
    scan_from = lead.clear_to;
  } else {
    lead.clear_from = from;
  }
  const int32_t q = FindLiteral(scan.text, lead.required, lead.required_options,
                                static_cast<uint16_t>(scan.cursor_offset + scan_from),
                                static_cast<uint16_t>(scan.cursor_offset + last));
  lead.found = q >= 0;
  lead.clear_to = q >= 0 ? q - scan.cursor_offset : last + 1;
  return q >= 0 ? lead.clear_to : -1;
}

// Whether the lead's required string can lie in the match window of the
// position q; when not, *next is the first later position where it might.
bool RequiredMayFit(SkipLead& lead, const RequiredScan& scan, size_t q, size_t span, size_t* next) {
  const int64_t rest = lead.total - lead.prefix;  // the string and what follows it
  const int64_t window = static_cast<int64_t>(std::min<size_t>(kMaxMatch, span - q));
  const int64_t from = static_cast<int64_t>(q) + lead.prefix;
  const int64_t last = static_cast<int64_t>(q) + window - rest;
  *next = SIZE_MAX;
  if (last < from) return false;  // the window only shrinks from here
  const int64_t at = NextRequired(lead, scan, from, static_cast<int64_t>(span) - rest);
  if (at < 0) return false;
  if (at <= last) return true;
  *next = static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(q) + 1, at + rest - kMaxMatch));
  return false;
}

// The first position in p[0..limit) where a search may match; limit when
// there is none. span bytes from p are in memory.
size_t FindCandidate(SkipPlan& plan, const uint8_t* p, size_t limit, size_t span,
                     const RequiredScan& scan) {
  size_t at = 0;
  while (at < limit) {
    const size_t q = at + FindFirstByte(plan, p + at, limit - at);
    if (q >= limit) return limit;
    size_t next = SIZE_MAX;
    for (SkipLead& lead : plan.leads) {
      if (!LeadMayMatch(lead, p + q, span - q)) {
        next = q + 1;
        continue;
      }
      if (!lead.use_required) return q;
      size_t after = SIZE_MAX;
      if (RequiredMayFit(lead, scan, q, span, &after)) return q;
      next = std::min(next, after);
    }
    at = std::max(next, q + 1);
  }
  return limit;
}

}  // namespace

SkipPlan PlanFirstByteSkip(const CompiledProgram& program, Statement* start) {
  SkipPlan plan;
  plan.fixed = true;
  bool hit_known = false;  // after a search the hit flag is clear
  std::unordered_set<const Statement*> visited;
  uint32_t count = 0;
  for (Statement* current = start; current != nullptr;) {
    if (!visited.insert(current).second) return SkipPlan{};  // the pass would loop
    if (++count >= static_cast<uint32_t>(kKeyPollInterval)) return SkipPlan{};
    plan.sequence.push_back(current);
    Statement* next = current->next;
    switch (current->kind & kStatementKindMask) {
      case kStatementLabel:
        break;
      case kStatementSearch:
        if (!IsSkippableSearch(*current, &plan.fixed, &plan.has_class)) return SkipPlan{};
        plan.searches.push_back(current);
        hit_known = true;
        break;
      case kStatementJump: {
        const uint16_t kind = current->kind;
        if (kind & (kJumpIfTrue | kJumpIfFalse)) {
          if (!hit_known) plan.reads_initial_hit = true;  // then only skipped with it clear
          if (kind & kJumpIfTrue) break;                  // not taken while the hit flag is clear
        }
        if (!(kind & kJumpLabel)) return SkipPlan{};  // a move or a switch
        const Label* label = current->label;
        if (label != nullptr && label->target != nullptr) {
          next = label->target;
          break;
        }
        uint16_t special = label != nullptr && label->special != 0 ? label->special : current->arg;
        if (special == kSpecialBegin) {
          next = program.first_statement;
        } else if (special == kSpecialEnd) {
          next = nullptr;
        } else if (special == kSpecialStop) {
          return SkipPlan{};
        }
        break;
      }
      default:  // a test
        return SkipPlan{};
    }
    current = next;
  }
  if (plan.searches.empty()) return SkipPlan{};
  plan.statements_per_pass = static_cast<uint16_t>(count);
  plan.usable = true;
  return plan;
}

namespace {

// How many of `wanted` failing passes from the cursor on the skip takes,
// keeping the key-poll countdown as the passes would leave it. In the
// read-ahead mode the skip makes the polls of the passes it takes, and
// stops at a pass whose poll found keys: *polled_at is then the index in
// the pass of the statement that polled (0 when that is its first).
// Otherwise it stops before the first pass that polls.
size_t TakePasses(const SkipPlan& plan, size_t wanted, int32_t position, bool make_polls,
                  size_t* polled_at) {
  const int per_pass = plan.statements_per_pass;
  int countdown = g_run_loop.key_poll_countdown;
  size_t taken = 0;
  *polled_at = 0;
  for (;;) {
    // A countdown of 1 or less runs out at the next statement.
    const int left = std::max(countdown, 1);
    const size_t quiet = static_cast<size_t>((left - 1) / per_pass);
    if (wanted - taken <= quiet) {
      countdown -= static_cast<int>(wanted - taken) * per_pass;
      taken = wanted;
      break;
    }
    taken += quiet;
    // It runs out at this statement (from 1) of the next pass.
    const int statement = left - static_cast<int>(quiet) * per_pass;
    if (!make_polls) {
      countdown = statement;
      break;
    }
    if (PollSkippedPass(static_cast<int32_t>(static_cast<uint32_t>(position) + taken))) {
      *polled_at = static_cast<size_t>(statement - 1);
      countdown = g_run_loop.key_poll_countdown;
      break;
    }
    // The statements after it count down from a full interval.
    countdown = kKeyPollInterval - (per_pass - statement);
    ++taken;
    if (taken == wanted) break;
  }
  g_run_loop.key_poll_countdown = static_cast<int16_t>(countdown);
  return taken;
}

// Past the end of what the in-block scan may look at: the rest of the
// expansion and then the source the read-ahead holds after it, both
// without the required string (whose window would reach past the bytes in
// memory). Only where the read-ahead holds more than the margin after the
// expansion: then no step to the end of that goes to the file, so the
// skip meets no failing read that the passes would have met earlier. The
// skip to the first candidate there, or `from` where none is looked for.
size_t ScanAhead(SkipPlan& plan, const Window& w, size_t from, const RequiredScan& scan) {
  int32_t start = 0;
  const std::span<const uint8_t> held = SourceAheadOfCursor(w, &start);
  if (held.size() <= kSourceAheadMargin || int64_t{start} != int64_t{w.position} + w.ahead)
    return from;
  for (SkipLead& lead : plan.leads) lead.use_required = false;
  const size_t rest = w.ahead - from;
  const size_t in_block = FindCandidate(plan, w.pointer + from, rest, rest, scan);
  if (in_block < rest) return from + in_block;
  const size_t limit = held.size() - kSourceAheadMargin;
  return w.ahead + FindCandidate(plan, held.data(), limit, held.size(), scan);
}

}  // namespace

Statement* SkipFailingPasses(SkipPlan& plan, Window& w) {
  if (!plan.usable || !g_run_loop.first_byte_skip) return nullptr;
  if (g_run_loop.step_counter > 0) return nullptr;  // INTERRUPT comes at the next statement
  if (plan.reads_initial_hit && w.hit) return nullptr;
  if (w.pointer == nullptr || w.ahead == 0) return nullptr;
  const bool far = g_run_loop.skip_in_read_ahead;
  // Statements that run before the keyboard is polled: the skipped passes
  // must all fit in them, so that the poll happens in a pass that runs,
  // unless the skip makes the polls itself.
  const int per_pass = plan.statements_per_pass;
  const int free_statements = std::max(g_run_loop.key_poll_countdown - 1, 0);
  const size_t passes = static_cast<size_t>(per_pass == 1 ? free_statements : free_statements / per_pass);
  if (passes == 0 && !far) return nullptr;
  // A steady set is current for good (its leads are strings).
  if (!plan.steady && !(plan.fixed && plan.have_bytes && StampsCurrent(plan)) &&
      !ComputeFirstBytes(plan)) {
    if (plan.fixed && !plan.has_class) plan.usable = false;  // constants: never any better
    return nullptr;
  }

  // Short of the text's last block, the skip ends where a step would
  // re-seek, so that a re-seek that fails is met at the same position;
  // in the read-ahead mode it goes on past it, into text already read.
  size_t reach = w.ahead;
  if (w.main_block != nullptr && !w.main_block->IsLast())
    reach = w.ahead >= kAheadMinimum ? w.ahead - kAheadMinimum + 1 : 1;
  const size_t limit = far ? reach : std::min(passes, reach);
  RequiredScan scan;
  scan.text.block = w.pointer - w.offset;
  scan.text.used = static_cast<uint16_t>(w.offset + w.ahead);
  scan.cursor_offset = w.offset;
  for (SkipLead& lead : plan.leads) {
    if (!plan.has_required) break;
    // At the block's first byte the word checks would need the byte before it.
    const bool needs_before = (lead.required_options & (kOptionWord | kOptionCword)) &&
                              w.offset == 0 && lead.prefix == 0;
    lead.use_required = g_pattern_matcher.literal_scan && !lead.required.empty() && !needs_before &&
                        TablesCurrent(lead.pattern);
    lead.found = false;
    lead.clear_from = 0;
    lead.clear_to = -1;
  }
  size_t skip = limit;
  if (plan.lone_byte) {  // its byte is its match
    const void* at = std::memchr(w.pointer, plan.bytes[0], limit);
    if (at != nullptr) skip = static_cast<size_t>(static_cast<const uint8_t*>(at) - w.pointer);
  } else {
    skip = FindCandidate(plan, w.pointer, limit, w.ahead, scan);
  }
  if (far && skip == reach && reach < w.ahead) skip = ScanAhead(plan, w, reach, scan);
  size_t polled_at = 0;
  if (far) {
    // No poll falls among them: only the countdown moves (TakePasses's
    // first step).
    if (skip <= passes && g_run_loop.key_poll_countdown >= 1) {
      g_run_loop.key_poll_countdown =
          static_cast<int16_t>(g_run_loop.key_poll_countdown - static_cast<int>(skip) * per_pass);
    } else {
      skip = TakePasses(plan, skip, w.position, true, &polled_at);
    }
  }
  if (skip > 0) {
    const Status moved =
        skip > w.ahead
            ? PassSourceAhead(w, static_cast<int32_t>(static_cast<uint32_t>(w.position) + skip))
            : MoveCursor(w, static_cast<int32_t>(skip));
    if (moved != kOk) return nullptr;
    g_run_loop.skipped_positions += skip;
    if (!far) {
      g_run_loop.key_poll_countdown = static_cast<int16_t>(
          g_run_loop.key_poll_countdown - static_cast<int>(skip) * plan.statements_per_pass);
    }
  }
  if (polled_at == 0 || polled_at >= plan.sequence.size()) return nullptr;
  // The statements before the one that polled ran and failed.
  for (size_t i = 0; i < polled_at; ++i)
    if ((plan.sequence[i]->kind & kStatementKindMask) == kStatementSearch) w.hit = 0;
  return plan.sequence[polled_at];
}

}  // namespace vdx
