// Block references: the link forms of a record, the links of neighbours
// rewritten in memory or in their images, the cursor marks registered
// with a buffer and their rewriting.
// Used by the pieces of the text buffer; uses the swap file.
#include "text/block_references.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "text/swap_file.h"

namespace vdx {

// The buffer's list names marks by their first member.
static_assert(std::is_standard_layout_v<CursorMarks> && offsetof(CursorMarks, buffer) == 0);

namespace {

// Returns 0 for kNone, so the caller clears both bits of the link before or-ing the result in.
uint8_t ImagePrevFlags(RefForm form) {
  return form == RefForm::kMemory ? kPrevMemory
                                  : form == RefForm::kSwap ? kPrevSwap : 0;
}
uint8_t ImageNextFlags(RefForm form) {
  return form == RefForm::kMemory ? kNextMemory
                                  : form == RefForm::kSwap ? kNextSwap : 0;
}

// Valid only for a MarkedBuffer that is the `buffer` member of a CursorMarks; the assertion above
// makes the two addresses equal.
CursorMarks* MarksOf(MarkedBuffer* buffer) { return reinterpret_cast<CursorMarks*>(buffer); }

// Never destroyed: buffers that are static objects leave it at exit.
std::vector<MarkList*>& MarkLists() {
  // Made on the first call, so a buffer constructed during static initialisation can already
  // register its list.
  static auto* lists = new std::vector<MarkList*>;
  return *lists;
}

// `fn` must not move a mark to another buffer: that would reorder the list during the walk.
template <typename Fn>
void ForEachMark(TextBuffer* buffer, Fn fn) {
  buffer->marks.ForEach([&](CursorMarks* marks) { fn(*marks); });
}

}  // namespace

// Keeps each mark in the list of the buffer it names and in no other; null only leaves the old
// list. Block references and pins in the mark are not touched here.
void MarkedBuffer::Set(TextBuffer* buffer) {
  if (buffer == buffer_) return;
  CursorMarks* marks = MarksOf(this);
  if (buffer_ != nullptr) buffer_->marks.Remove(marks);
  buffer_ = buffer;
  if (buffer_ != nullptr) buffer_->marks.Add(marks);
}

// `more` is used only once the in-place array is full, and Remove keeps it so. Duplicates are not
// checked for; Set avoids them by returning early for the same buffer.
void MarkList::Add(CursorMarks* marks) {
  if (count < kInPlace) {
    in_place[count++] = marks;
  } else {
    more.push_back(marks);
  }
}

void MarkList::Remove(CursorMarks* marks) {
  for (size_t i = 0; i < count; ++i) {
    if (in_place[i] != marks) continue;
    // Order is not kept. With three places holding A, B, C and D, E in `more`, removing A moves C
    // into its place, then E into the third: C, B, E, with D left over.
    in_place[i] = in_place[--count];
    if (!more.empty()) {
      in_place[count++] = more.back();
      more.pop_back();
    }
    return;
  }
  auto at = std::find(more.begin(), more.end(), marks);
  if (at != more.end()) {
    *at = more.back();
    more.pop_back();
  }
}

MarkList::MarkList() { MarkLists().push_back(this); }

MarkList::~MarkList() {
  // Clears the field directly, because Set would call Remove on the list being walked. Marks that
  // outlive the buffer then name none.
  ForEach([](CursorMarks* marks) { marks->buffer.buffer_ = nullptr; });
  std::vector<MarkList*>& lists = MarkLists();
  auto at = std::find(lists.begin(), lists.end(), this);
  if (at != lists.end()) lists.erase(at);
}

const std::vector<MarkList*>& EveryMarkList() { return MarkLists(); }

// Rewrites one link in the leading 12 bytes of the image at `offset`.
void RewriteImageLink(TextBuffer* buffer, int32_t offset, bool next_link,
                      RefForm form, uint32_t value) {
  uint8_t bytes[kImageLinkBytes];
  // An image that cannot be read is left as it is.
  if (SwapRead(bytes, sizeof bytes, buffer, offset) != kOk) return;
  ImageLinks links = DecodeImageLinks(bytes);
  if (next_link) {
    // Both form bits go first: a link has one form, and a leftover memory bit would win over the
    // swap bit when the form is read.
    links.links &= static_cast<uint8_t>(~(kNextMemory | kNextSwap));
    links.links |= ImageNextFlags(form);
    links.next = value;
  } else {
    links.links &= static_cast<uint8_t>(~(kPrevMemory | kPrevSwap));
    links.links |= ImagePrevFlags(form);
    links.previous = value;
  }
  EncodeImageLinks(links, bytes);
  int32_t at = offset;
  (void)SwapWrite(bytes, sizeof bytes, buffer, &at, SwapImage::kRecord);
}

// Points b's previous block's next link, and its next block's previous
// link, at b in the given form.
void RelinkNeighbours(TextBlock* b, RefForm form, uint32_t value) {
  // Reads b's own links to find the neighbours, so they must still be valid; they are not changed.
  // For example, when b moves to an image at 4096, kSwap with 4096 makes both neighbours name that
  // offset instead of b's slot index.
  switch (PrevForm(b)) {
    case RefForm::kMemory:
      SetNext(BlockAt(b->previous), form, value);
      break;
    case RefForm::kSwap:
      // `previous` is an image offset in this form, so the neighbour is rewritten in the swap file
      // without being fetched.
      RewriteImageLink(b->buffer, static_cast<int32_t>(b->previous), true,
                       form, value);
      break;
    case RefForm::kNone:
      break;
  }
  switch (NextForm(b)) {
    case RefForm::kMemory:
      SetPrev(BlockAt(b->next), form, value);
      break;
    case RefForm::kSwap:
      RewriteImageLink(b->buffer, static_cast<int32_t>(b->next), false, form,
                       value);
      break;
    case RefForm::kNone:
      break;
  }
}

void MarksToImage(TextBlock* h, int32_t image) {
  // With a lost image neither reference bit remains, and the next seek of the main cursor starts
  // from the buffer's first block.
  const bool lost = image < 0;
  const uint8_t main_swap = lost ? 0 : kMainSwapRef;
  const uint8_t read_swap = lost ? 0 : kReadSwapRef;
  ForEachMark(h->buffer, [&](CursorMarks& w) {
    if ((w.cursor_flags & kMainMemoryRef) && w.main_block == h) {
      // The pin bit is cleared without a call to UnpinBlock, so the mark no longer accounts for a
      // pin on this record.
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~(kMainMemoryRef | kMainPinned)) | main_swap);
      w.main_block = nullptr;
      w.main_swap = image;
    }
    if ((w.cursor_flags & kReadMemoryRef) && w.read_block == h) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~(kReadMemoryRef | kReadPinned)) | read_swap);
      w.read_block = nullptr;
      w.read_swap = image;
      // It pointed into the text of the block that is leaving.
      w.read_pointer = nullptr;
    }
  });
}

// Marks are matched by offset alone, so `image` must be the value MarksToImage stored. Pins are
// not restored; the next seek takes them.
void MarksToMemory(TextBlock* b, int32_t image) {
  ForEachMark(b->buffer, [&](CursorMarks& w) {
    if ((w.cursor_flags & kMainSwapRef) && w.main_swap == image) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~kMainSwapRef) | kMainMemoryRef);
      w.main_block = b;
    }
    if ((w.cursor_flags & kReadSwapRef) && w.read_swap == image) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~kReadSwapRef) | kReadMemoryRef);
      w.read_block = b;
    }
  });
}

// Leaves no swap reference either. The mark's position stays, so SeekCursor can find its place
// again by walking from the first block.
void DropMarksOf(TextBlock* x) {
  ForEachMark(x->buffer, [&](CursorMarks& w) {
    if ((w.cursor_flags & kMainMemoryRef) && w.main_block == x) {
      w.cursor_flags &= static_cast<uint8_t>(~(kMainMemoryRef | kMainPinned));
      w.main_block = nullptr;
    }
    if ((w.cursor_flags & kReadMemoryRef) && w.read_block == x) {
      w.cursor_flags &= static_cast<uint8_t>(~(kReadMemoryRef | kReadPinned));
      w.read_block = nullptr;
      w.read_pointer = nullptr;
    }
  });
}

}  // namespace vdx
