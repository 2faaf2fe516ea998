// Where a string element can match: its bytes compared as the matcher
// compares them (case folded unless case_sensitive) and its word and cword
// checks on the neighbouring bytes. Used by the pattern matcher, both for
// the element itself and to look ahead for a literal a pattern must contain.
#pragma once

#include <cstdint>
#include <string_view>

#include "exec/pattern_matcher.h"
#include "language/character_kind.h"
#include "language/compiled_program.h"

namespace vdx {

// Whether the bytes at `bytes` equal the literal, folding case unless
// `case_sensitive`. Inline: the matcher compares at every attempt.
inline bool LiteralEquals(const uint8_t* bytes, std::string_view literal, bool case_sensitive) {
  for (size_t i = 0; i < literal.size(); ++i) {
    const uint8_t t = bytes[i];
    const uint8_t p = static_cast<uint8_t>(literal[i]);
    if (t != p && (case_sensitive || ToLowerChar(t) != ToLowerChar(p))) return false;
  }
  return true;
}

inline bool IsCwordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word and cword checks of `options` for n bytes at block offset
// `offset`: the byte before (or the one before the block) and the byte
// after inside the block must not be letters (word), nor ASCII letters,
// digits or '_' (cword).
inline bool PassesWordChecks(const MatchText& text, uint16_t options, uint16_t offset, size_t n) {
  if (!(options & (kOptionWord | kOptionCword))) return true;
  const uint8_t before = offset > 0         ? text.block[offset - 1]
                         : text.before >= 0 ? static_cast<uint8_t>(text.before)
                                            : 0;
  const uint8_t after = offset + n < text.used ? text.block[offset + n] : 0;
  if ((options & kOptionWord) && (IsLetter(before) || IsLetter(after))) return false;
  if ((options & kOptionCword) && (IsCwordByte(before) || IsCwordByte(after))) return false;
  return true;
}

// The first block offset in [from, last] where the element with this
// literal and these options matches, or -1. Every offset from `from` to
// last + literal's length - 1 must lie inside the block.
[[nodiscard]] int32_t FindLiteral(const MatchText& text, std::string_view literal, uint16_t options,
                                  uint16_t from, uint16_t last);

}  // namespace vdx
