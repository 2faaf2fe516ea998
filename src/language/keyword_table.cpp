// The keyword table and FindKeyword with abbreviations, canonical names and
// the ambiguity rule. Called by the parser in each context with that
// context's sub-table. Uses the ASCII case conversions.
#include "language/keyword_table.h"

#include <algorithm>
#include <cstring>

#include "language/character_kind.h"

namespace vdx {

// The sub-ranges in the header address these rows by index, so a row can't move or be inserted
// without changing them. Two names for one meaning sit next to each other with equal codes and the
// preferred name second, as white_spaces before ws, because FindKeyword looks exactly one row
// ahead for the canonical name.
const KeywordRow kKeywordTable[kKeywordRowCount] = {
    {"length", kKeywordLength},          // 0  element options
    {"word", kKeywordWord},              // 1
    {"cword", kKeywordCword},            // 2
    {"case_sensitive", kKeywordCaseSensitive},  // 3
    {"true", kKeywordTrue},              // 4  conditions
    {"false", kKeywordFalse},            // 5
    {"stop", kKeywordStop},              // 6  jump targets
    {"begin", kKeywordBegin},            // 7  jump targets, special labels
    {"end", kKeywordEnd},                // 8
    {"show", kKeywordShow},              // 9  display modes
    {"noshow", kKeywordNoShow},          // 10
    {"lines", kKeywordLines},            // 11 position units
    {"columns", kKeywordColumns},        // 12
    {"bytes", kKeywordBytes},            // 13
    {"window", kKeywordWindow},          // 14
    {"variable", kKeywordVariable},      // 15
    {"letters", kClassLetters},      // 16 classes
    {"digits", kClassDigits},        // 17
    {"specials", kClassSpecials},    // 18
    {"white_spaces", kClassWhite},   // 19
    {"ws", kClassWhite},             // 20
    {"newline", kClassNewline},      // 21
    {"nl", kClassNewline},           // 22
    {"bol", kClassBol},              // 23 no sub-table
    {"eol", kClassEol},              // 24
    {"display", kClassDisplay},      // 25 display
    {"", 0},                         // end row
};

static_assert(kElementOptions.first + kElementOptions.count == kConditions.first);
static_assert(kConditions.first + kConditions.count == kJumpTargets.first);
// The special labels overlap the jump targets: they start one row later, leaving out stop, and end
// with them at row 7 + 2 = 9.
static_assert(kSpecialLabels.first == kJumpTargets.first + 1 &&
              kSpecialLabels.first + kSpecialLabels.count == kDisplayModes.first);
static_assert(kDisplayModes.first + kDisplayModes.count == kPositionUnits.first);
static_assert(kPositionUnits.first + kPositionUnits.count == kClasses.first);
static_assert(kClasses.first + kClasses.count == kRowBol && kRowEol == kRowBol + 1);
static_assert(kDisplayWord.first == kRowEol + 1 &&
              kDisplayWord.first + kDisplayWord.count + 1 == kKeywordRowCount);

Status FindKeyword(const char*& word, uint16_t& length, KeywordRange range, uint16_t& code) {
  char folded[16];
  // Cutting at 16 bytes can't produce a false match: the longest name, case_sensitive, has 14, so
  // a longer word fails the length test below.
  const size_t n = std::min<size_t>(length, sizeof folded);
  std::memcpy(folded, word, n);
  LowerAscii(folded, n);

  const KeywordRow* first = nullptr;
  const char* canonical = nullptr;
  // Stopping before the end row keeps its empty name out of the search and makes the read of row +
  // 1 below valid.
  const uint16_t end = std::min<uint16_t>(static_cast<uint16_t>(range.first + range.count),
                                          kKeywordRowCount - 1);
  for (uint16_t row = range.first; row < end; ++row) {
    const KeywordRow& candidate = kKeywordTable[row];
    // The length test comes first so that memcmp never reads past the end of a shorter name.
    if (std::strlen(candidate.name) < n || std::memcmp(candidate.name, folded, n) != 0) continue;
    if (first == nullptr) {
      first = &candidate;
      // The end row has code 0, so the last real row never borrows its name.
      const KeywordRow& following = kKeywordTable[row + 1];
      canonical = following.code == candidate.code ? following.name : candidate.name;
    } else if (candidate.code != first->code) {
      // Matches with different codes are refused, as "c" among the element options, which fits
      // cword and case_sensitive. "n" among the classes fits newline and nl, but both have one
      // code, so it passes and yields nl.
      return kErrAmbiguousKeyword;
    }
  }
  if (first == nullptr) return kErrInvalidKeyword;
  code = first->code;
  // From here word points into the table instead of the caller's text. On failure all three
  // outputs keep their values.
  word = canonical;
  length = static_cast<uint16_t>(std::strlen(canonical));
  return kOk;
}

}  // namespace vdx
