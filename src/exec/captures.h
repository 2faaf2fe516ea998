// Capture assignments of a successful match: each element's piece stored
// into ('>') or appended to ('>>') its capture variables. Called by the
// search statement after a match; assigns through language/value.
#pragma once

#include "console/status.h"
#include "exec/pattern_matcher.h"
#include "language/compiled_program.h"

namespace vdx {

// Walks the chain from `element` and assigns each element's match to its
// captures: a string variable receives the matched bytes, a number variable
// the byte position of the element's start in the whole text. An append
// whose result would exceed the string limit is refused and leaves the
// variable as it was. Always returns 0.
Status AssignCaptures(const MatchText& text, PatternElement* element);

}  // namespace vdx
