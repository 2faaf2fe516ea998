// The lexical layer of the search-language compiler: white space and
// comments, names, number constants, string literals and operators. Called
// by the parser with a cursor into the NUL-terminated program text; counts
// line feeds in g_program.line. Prints nothing; reports statuses only.
#pragma once

#include <cstdint>
#include <string>

#include "console/status.h"
#include "language/operator_code.h"

namespace vdx {

// ScanOperator's internal signal: no operator at the cursor (never printed).
inline constexpr Status kNoOperator = -14;

// Longest name ScanName accepts.
inline constexpr uint16_t kMaxNameLength = 30;

// Skips bytes 1..32 (counting line feeds); returns the byte now at the
// cursor (0 at the end of the text) without consuming it.
uint8_t SkipWhite(char*& cursor);

// SkipWhite, also skipping // comments up to and including their line feed.
uint8_t PeekSymbol(char*& cursor);

// Error recovery: moves past the next ';' outside string literals, or to
// the end of the text.
void SkipToStatementEnd(char*& cursor);

// name -> { A-Z a-z 0-9 _ }   (at most 30; no white space skipped first)
// A length of 0 is success (no name here).
[[nodiscard]] Status ScanName(char*& cursor, char*& start, uint16_t& length);

// number -> '0' ('x'|'X') { hexdigit } | ['-'|'+'] digit { digit }
// Blanks and comments may stand between the sign and decimal digits.
[[nodiscard]] Status ScanNumber(char*& cursor, int32_t& value);

// quoted -> '\'' { byte | '\\' escape } '\''
// The cursor is on the opening quote; stays there on failure.
[[nodiscard]] Status ScanQuoted(char*& cursor, std::string& bytes);

// hexquoted -> '\'' { hexdigit hexdigit } '\''   (after the x of x'..')
[[nodiscard]] Status ScanHexQuoted(char*& cursor, std::string& bytes);

// Skips white space and comments and reads one operator symbol; without one
// code is 0 and the status kNoOperator (the skipped blanks stay consumed).
[[nodiscard]] Status ScanOperator(char*& cursor, OperatorCode& code);

}  // namespace vdx
