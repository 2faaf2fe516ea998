// Kept records of unchanged source pieces: which records qualify (those the
// kept fields rebuild byte for byte), their images rebuilt on demand, and
// their links, stored only where they are not those to the neighbouring
// pieces. Used by the text buffer and the swap file; uses the block records.
//
// Invariants:
//  1. A piece has a kept record exactly when its entry's start_offset is
//     not negative; nothing refers to a piece's offset otherwise.
//  2. A kept record without an entry in the link table has a previous link
//     to the kept record of the piece before (none for piece 0) and, unless
//     it is the last piece or the unread rest, a next link to the kept
//     record of the piece after. Any other links are in the table.
//  3. The image rebuilt from a kept record equals the image the record
//     would have been written as, its links included.
#include "text/source_record.h"

#include <cstring>

#include "text/text_block.h"
#include "text/text_buffer.h"

namespace vdx {

namespace {

constexpr uint8_t kKeptStates = kBlockFirst | kBlockLast | kBlockUnread | kBlockInSource;

bool PieceOf(int32_t offset, uint32_t* piece) {
  if (!IsSourceRecordOffset(offset)) return false;
  *piece = static_cast<uint32_t>(offset - kSourceRecordTag);
  return true;
}

SourceLinks NeighbourLinks(uint32_t piece, uint16_t bits) {
  SourceLinks l;
  if (piece > 0) {
    l.links |= kPrevSwap;
    l.previous = static_cast<uint32_t>(kSourceRecordTag) + piece - 1;
  }
  if (!(bits & (kSourceLast | kSourceUnread))) {
    l.links |= kNextSwap;
    l.next = static_cast<uint32_t>(kSourceRecordTag) + piece + 1;
  }
  return l;
}

bool SameLinks(const SourceLinks& a, const SourceLinks& b) {
  return a.links == b.links && a.previous == b.previous && a.next == b.next;
}

// The record that a kept entry stands for, with the given links.
TextBlock Rebuild(const TextBuffer* buffer, uint32_t piece, const SourceRecord& r,
                  const SourceLinks& links) {
  TextBlock b;
  const bool unread = (r.bits & kSourceUnread) != 0;
  b.kind = kBlockFileText;
  b.reserved = (r.bits & kSourceColumnNeedsText) ? kColumnNeedsText : 0;
  b.state = static_cast<uint8_t>((unread ? kBlockUnread : kBlockInSource) |
                                 ((r.bits & kSourceFirst) ? kBlockFirst : 0) |
                                 ((r.bits & kSourceLast) ? kBlockLast : 0));
  b.links = links.links;
  b.previous = links.previous;
  b.next = links.next;
  b.header_image = kSourceRecordTag + static_cast<int32_t>(piece);
  const int64_t position = static_cast<int64_t>(piece) * kReadPiece;
  b.text_position = unread ? -1 : static_cast<int32_t>(position);
  b.start_offset = r.start_offset;
  b.start_line = r.start_line;
  b.start_column = r.start_column;
  // Every piece but the last is a whole read piece; the last ends where
  // reading the source ended.
  b.used = unread ? 0
           : (r.bits & kSourceLast)
               ? static_cast<uint16_t>(buffer->read_position - position)
               : kReadPiece;
  b.line_feeds = static_cast<uint16_t>(r.bits & kSourceLineFeeds);
  b.end_column = r.end_column;
  return b;
}

}  // namespace

bool KeepSourceRecord(TextBuffer* buffer, const TextBlock& block, int32_t* offset) {
  if (block.kind != kBlockFileText || block.data != nullptr || block.IsMerged()) return false;
  if ((block.state & ~kKeptStates) != 0) return false;
  const bool unread = block.Has(kBlockUnread);
  if (unread == block.Has(kBlockInSource)) return false;
  const int64_t position = unread ? buffer->read_position : block.text_position;
  if (position < 0 || position % kReadPiece != 0) return false;
  const int64_t piece = position / kReadPiece;
  if (piece >= kSourceRecordTag || block.start_offset < 0 || block.line_feeds > kSourceLineFeeds ||
      (block.reserved & ~kColumnNeedsText) != 0) {
    return false;
  }
  SourceRecord r;
  r.start_offset = block.start_offset;
  r.start_line = block.start_line;
  r.start_column = block.start_column;
  r.end_column = block.end_column;
  r.bits = static_cast<uint16_t>(block.line_feeds | (block.IsFirst() ? kSourceFirst : 0) |
                                 (block.IsLast() ? kSourceLast : 0) |
                                 (unread ? kSourceUnread : 0) |
                                 ((block.reserved & kColumnNeedsText) ? kSourceColumnNeedsText : 0));
  const uint32_t index = static_cast<uint32_t>(piece);
  const SourceLinks links{block.links, block.previous, block.next};
  // Kept only when the rebuilt record is the record, field for field.
  TextBlock expected = block;
  expected.header_image = kSourceRecordTag + static_cast<int32_t>(index);
  if (EncodeBlockImage(Rebuild(buffer, index, r, links)) != EncodeBlockImage(expected)) {
    return false;
  }
  std::vector<SourceRecord>& records = buffer->source_records;
  if (records.size() <= index) {
    // One entry per piece of the source, requested once.
    if (records.capacity() == 0) {
      records.reserve(static_cast<size_t>(buffer->source_size / kReadPiece) + 2);
    }
    records.resize(index + 1);
  }
  records[index] = r;
  if (SameLinks(links, NeighbourLinks(index, r.bits))) {
    buffer->source_links.erase(index);
  } else {
    buffer->source_links[index] = links;
  }
  *offset = expected.header_image;
  return true;
}

bool ReadSourceRecord(const TextBuffer* buffer, int32_t offset, uint8_t* bytes, size_t size) {
  uint32_t piece = 0;
  if (!PieceOf(offset, &piece) || piece >= buffer->source_records.size() ||
      size > static_cast<size_t>(kImageSize)) {
    return false;
  }
  const SourceRecord& r = buffer->source_records[piece];
  if (r.start_offset < 0) return false;
  auto found = buffer->source_links.find(piece);
  const SourceLinks links =
      found != buffer->source_links.end() ? found->second : NeighbourLinks(piece, r.bits);
  const BlockImage image = EncodeBlockImage(Rebuild(buffer, piece, r, links));
  std::memcpy(bytes, image.data(), size);
  return true;
}

bool WriteSourceRecordLinks(TextBuffer* buffer, int32_t offset, const uint8_t* bytes) {
  uint32_t piece = 0;
  if (!PieceOf(offset, &piece) || piece >= buffer->source_records.size() ||
      buffer->source_records[piece].start_offset < 0) {
    return false;
  }
  const ImageLinks image = DecodeImageLinks(bytes);
  const SourceLinks links{image.links, image.previous, image.next};
  if (SameLinks(links, NeighbourLinks(piece, buffer->source_records[piece].bits))) {
    buffer->source_links.erase(piece);
  } else {
    buffer->source_links[piece] = links;
  }
  return true;
}

void ReleaseSourceRecord(TextBuffer* buffer, int32_t offset) {
  uint32_t piece = 0;
  if (!PieceOf(offset, &piece) || piece >= buffer->source_records.size()) return;
  buffer->source_records[piece] = SourceRecord{};
  buffer->source_links.erase(piece);
}

void ClearSourceRecords(TextBuffer* buffer) {
  buffer->source_records = {};
  buffer->source_links.clear();
}

}  // namespace vdx
