// FindKeyword: abbreviations, canonical names, ambiguity within a context's
// sub-table, case folding and the 16-byte comparison limit.
#include "language/keyword_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vdx {
namespace {

// For failing rows code is 0 and is never compared.
struct KeywordCase {
  const char* word;
  KeywordRange range;
  Status status;
  uint16_t code;
  const char* canonical;  // null on failure
};

TEST(KeywordTableTest, LookupsInContext) {
  // The same word can mean different things by range: "w" is word among the element options but ws
  // among the classes. "c" fits both cword and case_sensitive and is ambiguous, while "n" fits
  // both nl and newline and is accepted, since both stand for code 0x8040.
  const KeywordCase cases[] = {
      {"c", kElementOptions, kErrAmbiguousKeyword, 0, nullptr},
      {"cw", kElementOptions, kOk, 0x0004, "cword"},
      {"w", kElementOptions, kOk, 0x0001, "word"},
      {"l", kElementOptions, kOk, 0x00C0, "length"},
      {"case", kElementOptions, kOk, 0x0002, "case_sensitive"},
      {"wordx", kElementOptions, kErrInvalidKeyword, 0, nullptr},
      {"w", kClasses, kOk, 0x8008, "ws"},
      {"white", kClasses, kOk, 0x8008, "ws"},
      {"white_spaces", kClasses, kOk, 0x8008, "ws"},
      {"n", kClasses, kOk, 0x8040, "nl"},
      {"newline", kClasses, kOk, 0x8040, "nl"},
      {"d", kClasses, kOk, 0x8002, "digits"},
      {"LETTERS", kClasses, kOk, 0x8001, "letters"},
      {"bol", kClasses, kErrInvalidKeyword, 0, nullptr},  // in no sub-table
      {"t", kConditions, kOk, 0x0040, "true"},
      {"s", kJumpTargets, kOk, 0x0003, "stop"},
      {"b", kJumpTargets, kOk, 0x0001, "begin"},
      {"e", kSpecialLabels, kOk, 0x0002, "end"},
      {"stop", kSpecialLabels, kErrInvalidKeyword, 0, nullptr},
      {"sh", kDisplayModes, kOk, 0x4000, "show"},
      {"no", kDisplayModes, kOk, 0x8000, "noshow"},
      {"var", kPositionUnits, kOk, 0x0006, "variable"},
      {"Col", kPositionUnits, kOk, 0x0002, "columns"},
      {"dis", kDisplayWord, kOk, 0x1100, "display"},
      {"displays", kDisplayWord, kErrInvalidKeyword, 0, nullptr},
      // Only 16 bytes are compared; this word is longer than any keyword.
      {"case_sensitivexyz", kElementOptions, kErrInvalidKeyword, 0, nullptr},
  };
  for (const KeywordCase& c : cases) {
    std::string text = c.word;  // not the table's own storage
    // FindKeyword takes word and length by reference and replaces them with the canonical name on
    // success, so both are set up anew for each row.
    const char* word = text.c_str();
    uint16_t length = static_cast<uint16_t>(text.size());
    // No row expects this value, so a lookup that reports success without setting the code is
    // noticed.
    uint16_t code = 0xFFFF;
    EXPECT_EQ(FindKeyword(word, length, c.range, code), c.status) << c.word;
    if (c.status != kOk) {
      EXPECT_EQ(word, text.c_str()) << c.word;  // word untouched on failure
      continue;
    }
    EXPECT_EQ(code, c.code) << c.word;
    EXPECT_EQ(std::string(word, length), c.canonical) << c.word;
    // The pointer has to have moved even when the text is already canonical, as with "digits"
    // found from "d" or "display" from "dis".
    EXPECT_NE(word, text.c_str()) << "canonical name lives in the table";
  }
}

TEST(KeywordTableTest, TableOrderAndEndRow) {
  EXPECT_STREQ(kKeywordTable[0].name, "length");
  EXPECT_STREQ(kKeywordTable[kRowBol].name, "bol");
  EXPECT_STREQ(kKeywordTable[25].name, "display");
  // The empty name in row 26 marks the end of the table, after 26 real rows.
  EXPECT_STREQ(kKeywordTable[26].name, "");
  EXPECT_EQ(kKeywordTable[26].code, 0);
}

}  // namespace
}  // namespace vdx
