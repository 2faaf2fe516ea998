// Records of unchanged pieces of the source kept in memory when they leave
// the header pool, in place of swap images: a piece whose text can be read
// again from the source never costs a swap write, and a run that changes
// nothing never needs the swap file (nor a writable directory). Used by the
// text buffer (eviction) and the swap file (reads and link rewrites at
// their offsets); uses the block records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vdx {

struct TextBlock;   // text/text_block.h

// Offsets at and above the tag name kept records: tag + the piece's index
// (its source position / 3072). Offsets of swap images stay below it.
inline constexpr int32_t kSourceRecordTag = int32_t{1} << 30;

inline bool IsSourceRecordOffset(int32_t offset) { return offset >= kSourceRecordTag; }

// What a kept record holds beyond its piece index (12 bytes). Its line
// feeds and end column follow from its text and are counted again when it
// is fetched (CountKeptRecord). The links of a kept record are those to
// the neighbouring pieces unless the buffer's link table has other ones.
struct SourceRecord {
  int32_t start_offset = -1;  // -1: no record kept for this piece
  int32_t start_line = 0;
  uint32_t bits = 0;          // start column (low 29 bits) and the flags below
};
inline constexpr uint32_t kSourceColumn = 0x1FFFFFFF;
inline constexpr uint32_t kSourceFirst = 0x20000000;
inline constexpr uint32_t kSourceLast = 0x40000000;
inline constexpr uint32_t kSourceUnread = 0x80000000;

// The links of a kept record, as in its image.
struct SourceLinks {
  uint8_t links = 0;
  uint32_t previous = 0;
  uint32_t next = 0;
};
// Each link of a kept record that is not the one to its neighbouring piece
// (one for each kept piece beside a changed block): a swap offset,
// 0x80000000 + a header slot index, or kNoSourceLink. They are held by
// piece in chunks of 256 pieces, made when a chunk first needs one and
// given back when its last one goes, so memory follows the changed places.
// A chunk holds only the links it has, in the order of their index in the
// chunk (a piece's previous link at twice its index there, its next one
// after it), 6 bytes each: a text changed every few pieces has links for
// about a third of them.
inline constexpr uint32_t kNoSourceLink = 0xFFFFFFFF;
inline constexpr size_t kLinkChunkPieces = 256;
struct SourceLinkEntry {
  uint16_t index;         // in the chunk, below 2 * kLinkChunkPieces
  uint16_t value_high;    // the link, in two halves: 6 bytes, not 8
  uint16_t value_low;
};
struct SourceLinkChunk {
  std::vector<SourceLinkEntry> entries;  // ascending index
};
struct SourceLinkTable {
  std::vector<std::unique_ptr<SourceLinkChunk>> chunks;
};

// The kept records of a text's source: a part of its text buffer.
struct KeptRecords {
  // Records of unchanged source pieces out of memory, by piece, and those
  // of their links that are not to the neighbouring pieces.
  std::vector<SourceRecord> source_records;
  SourceLinkTable source_links;
  int32_t read_position = 0;    // where the next unread piece of the source starts
};

// Keeps a record leaving memory when it is an unchanged piece of the source
// (or the unread rest) that can be rebuilt exactly: *offset is then its
// kept offset. False when it must go to the swap file. The counts of an
// unchanged piece are always those of its text (with the text flag).
// `source_size` is the size of the source when it was opened.
bool KeepSourceRecord(KeptRecords* kept, const TextBlock& block, int64_t source_size,
                      int32_t* offset);
// The leading `size` bytes of the image of a kept record (a whole image or
// its links), with line feeds, end column and the column bit 0; false when
// no record is kept at the offset.
bool ReadSourceRecord(const KeptRecords* kept, int32_t offset, uint8_t* bytes, size_t size);
// Rewrites the links of a kept record from the leading 12 bytes of an image.
bool WriteSourceRecordLinks(KeptRecords* kept, int32_t offset, const uint8_t* bytes);
void ReleaseSourceRecord(KeptRecords* kept, int32_t offset);
// How many of the `limit` bytes from source position `position` lie in
// consecutive pieces with kept records (pieces that will be read again as
// they were), counting from the piece that holds `position`.
size_t KeptSourceRun(const KeptRecords* kept, int64_t position, size_t limit);
void ClearSourceRecords(KeptRecords* kept);

}  // namespace vdx
