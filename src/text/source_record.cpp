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
//     record of the piece after. Every other link is in the link table.
//  3. The image rebuilt from a kept record equals the image the record
//     would have been written as, its links included.
#include "text/source_record.h"

#include <algorithm>
#include <cstring>

#include "text/text_block.h"

namespace vdx {

namespace {

static_assert(sizeof(SourceRecord) == 12);

constexpr uint8_t kKeptStates = kBlockFirst | kBlockLast | kBlockUnread | kBlockInSource;

bool PieceOf(int32_t offset, uint32_t* piece) {
  if (!IsSourceRecordOffset(offset)) return false;
  *piece = static_cast<uint32_t>(offset - kSourceRecordTag);
  return true;
}

SourceLinks NeighbourLinks(uint32_t piece, uint32_t bits) {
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

// ---- the link table ---------------------------------------------------------

uint32_t EntryValue(const SourceLinkEntry& e) {
  return (uint32_t{e.value_high} << 16) | e.value_low;
}

// Where the entry of `i` is in the chunk's entries, or would go.
size_t EntryPosition(const std::vector<SourceLinkEntry>& entries, size_t i) {
  auto it = std::lower_bound(entries.begin(), entries.end(), i,
                             [](const SourceLinkEntry& e, size_t at) { return e.index < at; });
  return static_cast<size_t>(it - entries.begin());
}

// The value at `index` (a piece's two links side by side), or none.
bool FindValue(const SourceLinkTable& t, size_t index, uint32_t* value) {
  const size_t c = index / (2 * kLinkChunkPieces);
  const size_t i = index % (2 * kLinkChunkPieces);
  if (c >= t.chunks.size() || !t.chunks[c]) return false;
  const std::vector<SourceLinkEntry>& entries = t.chunks[c]->entries;
  const size_t at = EntryPosition(entries, i);
  if (at == entries.size() || entries[at].index != i) return false;
  *value = EntryValue(entries[at]);
  return true;
}

void PutValue(SourceLinkTable& t, size_t index, uint32_t value) {
  const size_t c = index / (2 * kLinkChunkPieces);
  const size_t i = index % (2 * kLinkChunkPieces);
  if (c >= t.chunks.size()) t.chunks.resize(c + 1);
  if (!t.chunks[c]) t.chunks[c] = std::make_unique<SourceLinkChunk>();
  std::vector<SourceLinkEntry>& entries = t.chunks[c]->entries;
  const SourceLinkEntry entry{static_cast<uint16_t>(i), static_cast<uint16_t>(value >> 16),
                              static_cast<uint16_t>(value & 0xFFFF)};
  const size_t at = EntryPosition(entries, i);
  if (at < entries.size() && entries[at].index == i) {
    entries[at] = entry;
    return;
  }
  // Grown a few entries at a time: doubling would leave a chunk up to
  // half empty, and a chunk has at most 512.
  if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + 32);
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

void EraseValue(SourceLinkTable& t, size_t index) {
  const size_t c = index / (2 * kLinkChunkPieces);
  const size_t i = index % (2 * kLinkChunkPieces);
  if (c >= t.chunks.size() || !t.chunks[c]) return;
  std::vector<SourceLinkEntry>& entries = t.chunks[c]->entries;
  const size_t at = EntryPosition(entries, i);
  if (at == entries.size() || entries[at].index != i) return;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
  if (entries.empty()) t.chunks[c].reset();
}

// ---- links of kept records ------------------------------------------------

constexpr uint32_t kMemoryLink = 0x80000000u;

size_t LinkIndex(uint32_t piece, bool next) { return size_t{piece} * 2 + (next ? 1 : 0); }

// One link as a table value: its form and reference.
uint32_t SideValue(const SourceLinks& l, bool next) {
  const uint8_t memory = next ? kNextMemory : kPrevMemory;
  const uint8_t swap = next ? kNextSwap : kPrevSwap;
  const uint32_t value = next ? l.next : l.previous;
  if (l.links & memory) return kMemoryLink | value;
  if (l.links & swap) return value;
  return kNoSourceLink;
}

void SetSide(SourceLinks* l, bool next, uint32_t value) {
  const uint8_t flag = value == kNoSourceLink ? 0
                       : (value & kMemoryLink) ? (next ? kNextMemory : kPrevMemory)
                                               : (next ? kNextSwap : kPrevSwap);
  const uint32_t reference = value == kNoSourceLink ? 0 : value & ~kMemoryLink;
  l->links = static_cast<uint8_t>(
      (l->links & ~(next ? kNextMemory | kNextSwap : kPrevMemory | kPrevSwap)) | flag);
  (next ? l->next : l->previous) = reference;
}

// Links that the table can hold: one form a link, references in range and
// 0 where there is no link, nothing else in the flags.
bool Representable(const SourceLinks& l) {
  constexpr uint8_t kForms = kPrevMemory | kPrevSwap | kNextMemory | kNextSwap;
  if ((l.links & ~kForms) != 0) return false;
  if ((l.links & kPrevMemory) && (l.links & kPrevSwap)) return false;
  if ((l.links & kNextMemory) && (l.links & kNextSwap)) return false;
  for (bool next : {false, true}) {
    const uint32_t value = next ? l.next : l.previous;
    const uint32_t v = SideValue(l, next);
    if (v == kNoSourceLink ? value != 0 : (value & kMemoryLink) != 0) return false;
  }
  return true;
}

SourceLinks LinksOf(const KeptRecords* kept, uint32_t piece, uint32_t bits) {
  SourceLinks l = NeighbourLinks(piece, bits);
  for (bool next : {false, true}) {
    uint32_t value = 0;
    if (FindValue(kept->source_links, LinkIndex(piece, next), &value)) SetSide(&l, next, value);
  }
  return l;
}

void StoreLinks(KeptRecords* kept, uint32_t piece, uint32_t bits, const SourceLinks& links) {
  const SourceLinks neighbours = NeighbourLinks(piece, bits);
  for (bool next : {false, true}) {
    const uint32_t value = SideValue(links, next);
    if (value == SideValue(neighbours, next)) {
      EraseValue(kept->source_links, LinkIndex(piece, next));
    } else {
      PutValue(kept->source_links, LinkIndex(piece, next), value);
    }
  }
}

// The record that a kept entry stands for, with the given links.
TextBlock Rebuild(const KeptRecords* kept, uint32_t piece, const SourceRecord& r,
                  const SourceLinks& links) {
  TextBlock b;
  const bool unread = (r.bits & kSourceUnread) != 0;
  b.kind = kBlockFileText;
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
  b.start_column = static_cast<int32_t>(r.bits & kSourceColumn);
  // Every piece but the last is a whole read piece; the last ends where
  // reading the source ended.
  b.used = unread ? 0
           : (r.bits & kSourceLast)
               ? static_cast<uint16_t>(kept->read_position - position)
               : kReadPiece;
  return b;
}

}  // namespace

bool KeepSourceRecord(KeptRecords* kept, const TextBlock& block, int64_t source_size,
                      int32_t* offset) {
  if (block.kind != kBlockFileText || block.data != nullptr || block.IsMerged()) return false;
  if ((block.state & ~kKeptStates) != 0) return false;
  const bool unread = block.Has(kBlockUnread);
  if (unread == block.Has(kBlockInSource)) return false;
  const int64_t position = unread ? kept->read_position : block.text_position;
  if (position < 0 || position % kReadPiece != 0) return false;
  const int64_t piece = position / kReadPiece;
  if (piece >= kSourceRecordTag || block.start_offset < 0 || block.start_column < 0 ||
      static_cast<uint32_t>(block.start_column) > kSourceColumn ||
      (block.reserved & ~kColumnNeedsText) != 0) {
    return false;
  }
  SourceRecord r;
  r.start_offset = block.start_offset;
  r.start_line = block.start_line;
  r.bits = static_cast<uint32_t>(block.start_column) | (block.IsFirst() ? kSourceFirst : 0) |
           (block.IsLast() ? kSourceLast : 0) | (unread ? kSourceUnread : 0);
  const uint32_t index = static_cast<uint32_t>(piece);
  const SourceLinks links{block.links, block.previous, block.next};
  if (!Representable(links)) return false;
  // Kept only when the rebuilt record is the record, field for field.
  TextBlock expected = block;
  expected.header_image = kSourceRecordTag + static_cast<int32_t>(index);
  expected.line_feeds = 0;
  expected.end_column = 0;
  expected.reserved = 0;
  if (EncodeBlockImage(Rebuild(kept, index, r, links)) != EncodeBlockImage(expected)) {
    return false;
  }
  std::vector<SourceRecord>& records = kept->source_records;
  if (records.size() <= index) {
    // One entry per piece of the source, requested once.
    if (records.capacity() == 0) {
      records.reserve(static_cast<size_t>(source_size / kReadPiece) + 2);
    }
    records.resize(index + 1);
  }
  records[index] = r;
  StoreLinks(kept, index, r.bits, links);
  *offset = expected.header_image;
  return true;
}

bool ReadSourceRecord(const KeptRecords* kept, int32_t offset, uint8_t* bytes, size_t size) {
  uint32_t piece = 0;
  if (!PieceOf(offset, &piece) || piece >= kept->source_records.size() ||
      size > static_cast<size_t>(kImageSize)) {
    return false;
  }
  const SourceRecord& r = kept->source_records[piece];
  if (r.start_offset < 0) return false;
  const SourceLinks links = LinksOf(kept, piece, r.bits);
  const BlockImage image = EncodeBlockImage(Rebuild(kept, piece, r, links));
  std::memcpy(bytes, image.data(), size);
  return true;
}

bool WriteSourceRecordLinks(KeptRecords* kept, int32_t offset, const uint8_t* bytes) {
  uint32_t piece = 0;
  if (!PieceOf(offset, &piece) || piece >= kept->source_records.size() ||
      kept->source_records[piece].start_offset < 0) {
    return false;
  }
  const ImageLinks image = DecodeImageLinks(bytes);
  SourceLinks links{image.links, image.previous, image.next};
  // A reference without its link means nothing and is not kept.
  if (!(links.links & (kPrevMemory | kPrevSwap))) links.previous = 0;
  if (!(links.links & (kNextMemory | kNextSwap))) links.next = 0;
  if (!Representable(links)) return false;
  StoreLinks(kept, piece, kept->source_records[piece].bits, links);
  return true;
}

void ReleaseSourceRecord(KeptRecords* kept, int32_t offset) {
  uint32_t piece = 0;
  if (!PieceOf(offset, &piece) || piece >= kept->source_records.size()) return;
  kept->source_records[piece] = SourceRecord{};
  EraseValue(kept->source_links, LinkIndex(piece, false));
  EraseValue(kept->source_links, LinkIndex(piece, true));
}

size_t KeptSourceRun(const KeptRecords* kept, int64_t position, size_t limit) {
  if (position < 0) return 0;
  const std::vector<SourceRecord>& records = kept->source_records;
  size_t piece = static_cast<size_t>(position / kReadPiece);
  const size_t into = static_cast<size_t>(position % kReadPiece);
  size_t run = 0;
  while (run < limit && piece < records.size() && records[piece].start_offset >= 0) {
    run += kReadPiece - (run == 0 ? into : 0);
    ++piece;
  }
  return std::min(run, limit);
}

void ClearSourceRecords(KeptRecords* kept) {
  kept->source_records = {};
  kept->source_links = {};
}

}  // namespace vdx
