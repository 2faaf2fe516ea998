// Moving an unchanged expansion on to the block its merged tail belongs
// to, and the test-only switches of the expansion's copies. Part of the
// text buffer (ExpandBlock and ShrinkBlock are declared with it); used by
// the cursor's forward re-seek.
#pragma once

#include "console/status.h"
#include "text/text_buffer.h"

namespace vdx {

// Where the main cursor has reached the merged tail of b's unchanged
// expansion: b's own part goes back to a small buffer, and the large
// buffer, with the tail moved to its front, becomes the expansion of the
// tail's block, which then merges the blocks after it. The blocks, texts
// and counts are those of ShrinkBlock(b) and then ExpandBlock on that
// block, with one copy of the tail fewer. False, with nothing done, where
// that does not apply (a changed expansion, none merged, no small buffer).
[[nodiscard]] bool PassExpansion(TextBlock* b, uint16_t cursor_offset);

// Test-only switches: an expansion reads the pieces of the source it
// merges into its own buffer, and a forward re-seek passes an unchanged
// expansion on, instead of loading and copying each piece.
struct ExpansionMode {
  bool direct_merge = true;
  bool pass_on = true;
};
extern ExpansionMode g_expansion;
void ResetExpansionMode();

}  // namespace vdx
