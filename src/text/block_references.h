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

// The form of a record's previous and next links, and setting them
// (inline: every step along the chain asks).
inline RefForm PrevForm(const TextBlock* b) {
  if (b->links & kPrevMemory) return RefForm::kMemory;
  if (b->links & kPrevSwap) return RefForm::kSwap;
  return RefForm::kNone;
}
inline RefForm NextForm(const TextBlock* b) {
  if (b->links & kNextMemory) return RefForm::kMemory;
  if (b->links & kNextSwap) return RefForm::kSwap;
  return RefForm::kNone;
}
inline void SetPrev(TextBlock* b, RefForm form, uint32_t value) {
  b->links &= static_cast<uint8_t>(~(kPrevMemory | kPrevSwap));
  if (form == RefForm::kMemory) b->links |= kPrevMemory;
  if (form == RefForm::kSwap) b->links |= kPrevSwap;
  b->previous = form == RefForm::kNone ? 0 : value;
}
inline void SetNext(TextBlock* b, RefForm form, uint32_t value) {
  b->links &= static_cast<uint8_t>(~(kNextMemory | kNextSwap));
  if (form == RefForm::kMemory) b->links |= kNextMemory;
  if (form == RefForm::kSwap) b->links |= kNextSwap;
  b->next = form == RefForm::kNone ? 0 : value;
}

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
