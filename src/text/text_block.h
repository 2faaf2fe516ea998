// The TextBlock record: one run of consecutive bytes of a text, linked to
// its neighbours by tagged references (a header slot index in memory, or
// the offset of the neighbour's image in the swap file), and its 56-byte
// swap image. Used by the text buffer, the cursors and the window code.
#pragma once

#include <array>
#include <cstdint>

namespace vdx {

struct PoolSlot;    // text/slot_pool.h
struct TextBuffer;  // text/text_buffer.h

inline constexpr uint16_t kReadPiece = 3072;  // bytes of the source a block starts with

// Kind flags.
inline constexpr uint8_t kBlockFileText = 0x10;
inline constexpr uint8_t kBlockVariableText = 0x20;

// State flags.
inline constexpr uint8_t kBlockUnread = 0x02;
inline constexpr uint8_t kBlockInSource = 0x04;
inline constexpr uint8_t kBlockInSwap = 0x08;
inline constexpr uint8_t kBlockChanged = 0x10;
inline constexpr uint8_t kBlockDirty = 0x20;
inline constexpr uint8_t kBlockFirst = 0x40;
inline constexpr uint8_t kBlockLast = 0x80;

// Link flags.
inline constexpr uint8_t kLinkMerged = 0x02;
inline constexpr uint8_t kPrevSwap = 0x10;
inline constexpr uint8_t kNextSwap = 0x20;
inline constexpr uint8_t kPrevMemory = 0x40;
inline constexpr uint8_t kNextMemory = 0x80;

// Bits of the reserved byte. kColumnNeedsText: a tab follows the block's
// last line feed (or occurs at all when it has none), so the column after
// the block depends on its start column and must be counted over its text.
inline constexpr uint8_t kColumnNeedsText = 0x01;

// Size of the leading part of an image that a neighbour's link update
// rewrites in place: kind, reserved, state, link flags and both links.
inline constexpr int kImageLinkBytes = 12;
inline constexpr int kImageSize = 56;
// A record is written out only once its text is back in a small buffer, so
// an image never claims more bytes than that holds.
inline constexpr uint16_t kImageMaxUsed = 3072;

// Invariants of a record:
//  1. previous / next mean something only under their link flag: with
//     kPrevMemory / kNextMemory the neighbour's header slot index, with
//     kPrevSwap / kNextSwap the offset of its image in the buffer's swap
//     file; with neither there is no neighbour. At most one flag of a link.
//  2. header_image is -1 until the record is first written out; later
//     writes go to the same offset.
//  3. text_position is the text's offset in the source (`in source`) or in
//     the swap file (`in swap`), -1 while it has none.
struct TextBlock {
  uint8_t kind = 0;
  uint8_t reserved = 0;
  uint8_t state = 0;
  uint8_t links = 0;
  uint32_t previous = 0;
  uint32_t next = 0;
  PoolSlot* header_slot = nullptr;
  int32_t header_image = -1;
  PoolSlot* data_slot = nullptr;
  int32_t text_position = -1;
  TextBuffer* buffer = nullptr;
  int32_t start_offset = 0;
  int32_t start_line = 0;
  // Column at the block's first byte; brought up to date with start offset
  // and line when the block is reached going forward.
  int32_t start_column = 0;
  uint8_t* data = nullptr;
  uint16_t capacity = 0;
  uint16_t used = 0;
  uint16_t line_feeds = 0;
  uint16_t end_column = 0;
  uint16_t last_merged_size = 0;
  uint16_t last_merged_line_feeds = 0;
  // While expanded: how many bytes at the end of the text no edit has
  // touched since the expansion (not part of the image).
  uint16_t unchanged_tail = 0;

  bool Has(uint8_t state_bit) const { return (state & state_bit) != 0; }
  bool IsFirst() const { return Has(kBlockFirst); }
  bool IsLast() const { return Has(kBlockLast); }
  bool IsMerged() const { return (links & kLinkMerged) != 0; }
  bool HasText() const { return data != nullptr; }
};

using BlockImage = std::array<uint8_t, kImageSize>;

// The swap image of a record: every field except the in-memory ones
// (header slot, data slot, buffer, data), which a fetch restores.
BlockImage EncodeBlockImage(const TextBlock& block);
// Fills the image fields of *block; false when the image is not a record.
bool DecodeBlockImage(const BlockImage& image, TextBlock* block);

// The leading kImageLinkBytes of an image: flags and links only.
struct ImageLinks {
  uint8_t state = 0;
  uint8_t links = 0;
  uint32_t previous = 0;
  uint32_t next = 0;
};
void EncodeImageLinks(const ImageLinks& links, uint8_t* bytes);
ImageLinks DecodeImageLinks(const uint8_t* bytes);

}  // namespace vdx
