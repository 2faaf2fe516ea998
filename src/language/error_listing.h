// The compile-error listing: the failure message, the line and statement of
// the failing piece, an excerpt of the skipped text, undefined labels and
// the error count. Called by the parser; prints through PrintMessage.
#pragma once

#include <cstdint>

#include "console/status.h"

namespace vdx {

struct Label;

// Longest excerpt printed after a failure.
inline constexpr int kMaxExcerptLength = 79;

// Prints the message of status, then the "line %d statement %d near" line.
void ReportPieceFailure(Status status, int line, int statement);

// Prints at most 79 bytes of the skipped text and a blank line; nothing for
// an empty excerpt.
void ReportExcerpt(const char* excerpt, int length);

// Prints "undefined label: %s\n" with the label's name.
void ReportUndefinedLabel(const Label& label);

// Prints "%d error(s) in search program\n".
void ReportErrorCount(int count);

}  // namespace vdx
