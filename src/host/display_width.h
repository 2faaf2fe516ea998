// Terminal columns of a Unicode character: 2 for East Asian wide and
// fullwidth characters (and the emoji shown wide), 0 for combining marks
// and other characters drawn on the one before, 1 otherwise. A fixed
// table, so the result does not depend on the locale. Used by host/glyphs.
#pragma once

namespace vdx {

int DisplayWidth(char32_t code_point);

}  // namespace vdx
