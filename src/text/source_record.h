// Records of unchanged pieces of the source kept in memory when they leave
// the header pool, in place of swap images: a piece whose text can be read
// again from the source never costs a swap write, and a run that changes
// nothing never needs the swap file (nor a writable directory). Used by the
// text buffer (eviction) and the swap file (reads and link rewrites at
// their offsets); uses the block records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdx {

struct TextBlock;   // text/text_block.h
struct TextBuffer;  // text/text_buffer.h

// Offsets at and above the tag name kept records: tag + the piece's index
// (its source position / 3072). Offsets of swap images stay below it.
inline constexpr int32_t kSourceRecordTag = int32_t{1} << 30;

inline bool IsSourceRecordOffset(int32_t offset) { return offset >= kSourceRecordTag; }

// What a kept record holds beyond its piece index (16 bytes). The links of
// a kept record are those to the neighbouring pieces unless the buffer's
// link table has other ones for it.
struct SourceRecord {
  int32_t start_offset = -1;  // -1: no record kept for this piece
  int32_t start_line = 0;
  int32_t start_column = 0;
  uint16_t end_column = 0;
  uint16_t bits = 0;          // line feeds (low 12 bits) and the flags below
};
inline constexpr uint16_t kSourceLineFeeds = 0x0FFF;
inline constexpr uint16_t kSourceFirst = 0x1000;
inline constexpr uint16_t kSourceLast = 0x2000;
inline constexpr uint16_t kSourceUnread = 0x4000;
inline constexpr uint16_t kSourceColumnNeedsText = 0x8000;

// The links of a kept record, as in its image.
struct SourceLinks {
  uint8_t links = 0;
  uint32_t previous = 0;
  uint32_t next = 0;
};
// Each link of a kept record that is not the one to its neighbouring piece
// (one for each kept piece beside a changed block), in an open-addressed
// table at most three quarters full. key: (piece + 1) * 2, plus 1 for the
// next link; value: a swap offset, 0x80000000 + a header slot index, or
// kNoSourceLink.
struct SourceLinkEntry {
  uint32_t key = 0;  // 0: empty
  uint32_t value = 0;
};
inline constexpr uint32_t kNoSourceLink = 0xFFFFFFFF;
struct SourceLinkTable {
  std::vector<SourceLinkEntry> entries;  // a power of two long, or empty
  size_t count = 0;
};

// Keeps a record leaving memory when it is an unchanged piece of the source
// (or the unread rest) that can be rebuilt exactly: *offset is then its
// kept offset. False when it must go to the swap file.
bool KeepSourceRecord(TextBuffer* buffer, const TextBlock& block, int32_t* offset);
// The leading `size` bytes of the image of a kept record (a whole image or
// its links); false when no record is kept at the offset.
bool ReadSourceRecord(const TextBuffer* buffer, int32_t offset, uint8_t* bytes, size_t size);
// Rewrites the links of a kept record from the leading 12 bytes of an image.
bool WriteSourceRecordLinks(TextBuffer* buffer, int32_t offset, const uint8_t* bytes);
void ReleaseSourceRecord(TextBuffer* buffer, int32_t offset);
void ClearSourceRecords(TextBuffer* buffer);

}  // namespace vdx
