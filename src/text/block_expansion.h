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

// Where the main cursor re-seeks at `cut` (its offset) in b, a changed
// expansion of a text that streams: the text from the cut on becomes the
// expansion of a block after b (the merged record, or a new one), which
// merges the blocks after it, and b keeps the text before the cut in its
// large buffer, finished, with no merged tail, for the pull to write out
// as it is. Only the moved text is counted: b's line feeds follow from its
// own, its end column from its last line. The new block, or null with
// nothing done (not such an expansion, the gap still open in it, more than
// a small buffer's worth after the cut, no large buffer to be had).
[[nodiscard]] TextBlock* LeaveExpansionBehind(TextBlock* b, uint16_t cut);

// The expansion b holds its bytes alone: no merged record follows it, so
// its large buffer is its whole text and its counts are its own.
bool ExpansionStandsAlone(const TextBlock* b);

// Test-only switches: an expansion reads the pieces of the source it
// merges into its own buffer, a forward re-seek passes an unchanged
// expansion on, instead of loading and copying each piece; and a changed
// expansion of a streamed text is left behind whole at a re-seek, to be
// written out from its large buffer, instead of being split into small
// blocks that are written out one by one; a changed block's line feeds,
// kept by the replacements, are not counted again when it is shrunk or
// left behind (only its end column is), where they were counted over its
// whole text.
struct ExpansionMode {
  bool direct_merge = true;
  bool pass_on = true;
  bool leave_behind = true;
  bool count_once = true;
};
extern ExpansionMode g_expansion;
void ResetExpansionMode();

}  // namespace vdx
