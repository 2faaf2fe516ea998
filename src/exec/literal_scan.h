// Where a string element can match: its bytes compared as the matcher
// compares them (case folded unless case_sensitive) and its word and cword
// checks on the neighbouring bytes. Used by the pattern matcher, both for
// the element itself and to look ahead for a literal a pattern must contain.
#pragma once

#include <cstdint>
#include <string_view>

#include "language/compiled_program.h"

namespace vdx {

struct MatchText;  // exec/pattern_matcher.h

// Whether the n bytes at `bytes` equal the literal, folding case unless
// `case_sensitive`.
[[nodiscard]] bool LiteralEquals(const uint8_t* bytes, std::string_view literal,
                                 bool case_sensitive);

// The word and cword checks of `options` for n bytes at block offset
// `offset`: the byte before (or the one before the block) and the byte
// after inside the block must not be letters (word), nor ASCII letters,
// digits or '_' (cword).
[[nodiscard]] bool PassesWordChecks(const MatchText& text, uint16_t options, uint16_t offset,
                                    size_t n);

// The first block offset in [from, last] where the element with this
// literal and these options matches, or -1. Every offset from `from` to
// last + literal's length - 1 must lie inside the block.
[[nodiscard]] int32_t FindLiteral(const MatchText& text, std::string_view literal, uint16_t options,
                                  uint16_t from, uint16_t last);

}  // namespace vdx
