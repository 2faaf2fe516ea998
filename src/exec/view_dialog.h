// The view prompt of the match and replace dialogs: context counts, hex or
// text display, and showing the match again. Used by match_dialog.
// Prints and reads through console/; changes g_view and the search
// window's displayMode.
#pragma once

#include <cstdint>

namespace vdx {

// Key indices in the view prompt's key set "<>xadd\e".
inline constexpr uint16_t kViewShowAgain = 4;  // d: the caller shows again
inline constexpr uint16_t kViewEscape = 6;

// Returns kViewShowAgain when the user asked to see the match again,
// another value (0, 1 after Escape in a count, kViewEscape) to go back to
// the calling prompt.
uint16_t ViewDialog();

}  // namespace vdx
