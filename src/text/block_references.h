// Every reference to a block record: the links between neighbouring
// records (a header slot index or the offset of an image, rewritten in the
// image when the neighbour is in the swap file) and the cursor marks
// registered with the buffer. Used by the pieces of the text buffer that
// move records; uses the swap file.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text_buffer.h"

namespace vdx {

// The form of a record's previous and next links.
RefForm PrevForm(const TextBlock* block);
RefForm NextForm(const TextBlock* block);
void SetPrev(TextBlock* block, RefForm form, uint32_t value);
void SetNext(TextBlock* block, RefForm form, uint32_t value);

// Rewrites one link in the leading 12 bytes of the image at `offset`.
void RewriteImageLink(TextBuffer* buffer, int32_t offset, bool next_link, RefForm form,
                      uint32_t value);
// Points the block's previous block's next link, and its next block's
// previous link, at it in the given form.
void RelinkNeighbours(TextBlock* block, RefForm form, uint32_t value);

// The cursor marks of the block's buffer, rewritten as the block moves:
// when it leaves memory for the image at `image` (-1: its image is lost,
// and the marks lose the block), when it comes back from `image`, and when
// it is unlinked from the chain.
void MarksToImage(TextBlock* block, int32_t image);
void MarksToMemory(TextBlock* block, int32_t image);
void DropMarksOf(TextBlock* block);
// The mark lists of every buffer that exists.
const std::vector<MarkList*>& EveryMarkList();

}  // namespace vdx
