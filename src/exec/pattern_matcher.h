// Tests a compiled search pattern at one position of the text: string
// elements (word, cword, case_sensitive) and class elements (shortest run
// first in the middle of a pattern, longest at its end). Called by the
// search statement of the run loop; reads operands through language/value
// and class tables through exec/class_table. Never moves the cursor, but
// keeps what failed attempts proved for the starts that follow.
#pragma once

#include <cstdint>

#include "console/status.h"
#include "language/compiled_program.h"

namespace vdx {

// The bytes the matcher sees: the block that holds the main cursor.
// Invariant: cursor_offset <= used; a match never reaches beyond `used`.
// The bytes of one block, start and length are taken to be unchanged
// until ForgetAcrossStarts is called.
struct MatchText {
  const uint8_t* block = nullptr;  // block data
  uint16_t used = 0;               // valid bytes in the block
  uint16_t cursor_offset = 0;      // main cursor inside the block
  int32_t cursor_position = 0;     // main cursor in the whole text
  // The byte before block[0] in the text (the word checks of a match at
  // the block's first byte look at it); -1 at the start of the text.
  int16_t before = -1;
};

inline constexpr int16_t kNoMatch = -1;
inline constexpr uint16_t kMaxMatch = 1000;  // bytes one search may consume

// Matches the chain that starts at `element` at block offset `offset`,
// consuming at most `available` bytes. Returns the total length and fills
// matchStart/matchLength of every element from `element` to the end of the
// chain, or returns kNoMatch. When a string or length operand fails to
// evaluate, the attempt ends with kNoMatch and `error` holds the status
// (it is 0 otherwise).
[[nodiscard]] int16_t MatchElements(const MatchText& text, uint16_t offset, uint16_t available,
                                    PatternElement* element, Status& error);

// Test-only switches of the two shortcuts (off: every attempt is tried
// alone, as the plain algorithm does), and the counter that voids what the
// matcher remembers from earlier starts.
struct PatternMatcherState {
  bool across_starts = true;  // failed tails are remembered from one start to the next
  bool literal_scan = true;   // a literal the pattern must contain is looked for first
  bool lone_string = true;    // test-only switch: false matches a lone string as any chain
  uint32_t generation = 1;    // moved by ForgetAcrossStarts
  uint64_t steps = 0;         // elements tried at an offset: the work done
};
extern PatternMatcherState g_pattern_matcher;

// Drops what is remembered and restores the switches (tests).
void ResetPatternMatcher();

// What was learnt at earlier starts may no longer hold: the text, a
// variable or the search window may have changed. Called by the run loop
// after anything but a failing search or a move with plain operands, and
// by the matcher after an attempt that evaluated a call or built a table.
void ForgetAcrossStarts();

// A class element in the middle of a chain whose maximum is at most this
// retries little; chains without a longer one gain nothing from the
// shortcuts that look further than one attempt.
inline constexpr int16_t kShortRun = 16;

// Whether some class element with a successor may take a longer run.
[[nodiscard]] bool RetriesLongRuns(const PatternElement& head);

// Whether the chain led by `element` surely fails at `bytes` (with
// `available` bytes there, at least 1), decided from the first byte and
// without any effect: a leading string that is no call or element
// reference, or a leading class of current table and plain counts with a
// minimum of at least 1. False when that cannot be told so cheaply.
[[nodiscard]] bool LeadCannotMatch(PatternElement& element, const uint8_t* bytes,
                                   uint16_t available);

}  // namespace vdx
