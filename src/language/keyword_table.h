// The keyword table of the search language and FindKeyword, which looks a
// word (or any unique abbreviation of it) up in one context's sub-table.
// Used by the parser; the value layer reads the class codes of the
// predefined variables. Uses the ASCII case conversions.
#pragma once

#include <cstdint>

#include "console/status.h"

namespace vdx {

struct KeywordRow {
  const char* name;
  uint16_t code;
};

// 26 rows and the end row (empty name, code 0), in this fixed order; runs of
// consecutive rows form the sub-tables below.
inline constexpr int kKeywordRowCount = 27;
extern const KeywordRow kKeywordTable[kKeywordRowCount];

// A run of consecutive rows: the sub-table of one context.
struct KeywordRange {
  uint16_t first;
  uint16_t count;
};

inline constexpr KeywordRange kElementOptions{0, 4};  // length word cword case_sensitive
inline constexpr KeywordRange kConditions{4, 2};      // true false
inline constexpr KeywordRange kJumpTargets{6, 3};     // stop begin end
inline constexpr KeywordRange kSpecialLabels{7, 2};   // begin end
inline constexpr KeywordRange kDisplayModes{9, 2};    // show noshow
inline constexpr KeywordRange kPositionUnits{11, 5};  // lines columns bytes window variable
inline constexpr KeywordRange kClasses{16, 7};        // letters ... nl
inline constexpr KeywordRange kDisplayWord{25, 1};    // display

// Codes of the keywords that callers test for.
inline constexpr uint16_t kKeywordLength = 0x00C0;
inline constexpr uint16_t kKeywordWord = 0x0001;
inline constexpr uint16_t kKeywordCword = 0x0004;
inline constexpr uint16_t kKeywordCaseSensitive = 0x0002;
inline constexpr uint16_t kKeywordTrue = 0x0040;
inline constexpr uint16_t kKeywordFalse = 0x0080;
inline constexpr uint16_t kKeywordStop = 0x0003;
inline constexpr uint16_t kKeywordBegin = 0x0001;
inline constexpr uint16_t kKeywordEnd = 0x0002;
inline constexpr uint16_t kKeywordShow = 0x4000;
inline constexpr uint16_t kKeywordNoShow = 0x8000;
inline constexpr uint16_t kKeywordLines = 0x0003;
inline constexpr uint16_t kKeywordColumns = 0x0002;
inline constexpr uint16_t kKeywordBytes = 0x0001;
inline constexpr uint16_t kKeywordWindow = 0x0005;
inline constexpr uint16_t kKeywordVariable = 0x0006;
// Class codes, also the class word of the predefined string variables.
inline constexpr uint16_t kClassLetters = 0x8001;
inline constexpr uint16_t kClassDigits = 0x8002;
inline constexpr uint16_t kClassSpecials = 0x8004;
inline constexpr uint16_t kClassWhite = 0x8008;
inline constexpr uint16_t kClassNewline = 0x8040;
inline constexpr uint16_t kClassBol = 0x8010;
inline constexpr uint16_t kClassEol = 0x8020;
inline constexpr uint16_t kClassDisplay = 0x1100;

// Row indexes of bol and eol, which belong to no sub-table.
inline constexpr uint16_t kRowBol = 23;
inline constexpr uint16_t kRowEol = 24;

// Looks up the first min(length, 16) bytes of word, case-folded, as an
// abbreviation among range's rows. On success sets code and replaces word
// and length by the canonical name (a following row with the same code gives
// its name: white_spaces -> ws). -6 no candidate, -7 candidates differ.
[[nodiscard]] Status FindKeyword(const char*& word, uint16_t& length, KeywordRange range,
                                 uint16_t& code);

}  // namespace vdx
