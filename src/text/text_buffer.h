// The paged text buffer: a TextBuffer's text held as a doubly linked chain
// of TextBlock records in the shared slot pools, read lazily from the source
// file in 3072-byte pieces, paged out to the buffer's swap file, expanded
// into a large buffer under a main cursor and shrunk back with splits.
// Used by the cursors, the text files, the windows and the text walk of
// the writer; uses the slot pools, the swap file and host files.
//
// The floors of src/text/. A room (a header with its source) includes only
// rooms on a lower floor or before it on its own floor, in this order
// (tests/check_layering.sh holds the list and checks it):
//  0. the block record, the slot pools, line counting, the text rule,
//     temporary names, a text's faults;
//  1. kept source records, the swap cache, the swap file;
//  2. the text buffer, in its pieces: this header (the records, the cursor
//     marks and the operations, which the pieces below implement), block
//     references, reading the source, paging (eviction and fetching),
//     loading a block's text, expanding and shrinking, the text walk, the
//     invariant check;
//  3. the hooks of closing a window, the patch output, then loading and
//     writing files;
//  4. cursors, then windows.
// The store (floors 0 to 2) knows nothing above it: what points into a
// block is a link or a cursor mark registered with the buffer, and a
// message names the file the buffer was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/status.h"
#include "host/file_system.h"
#include "host/write_behind.h"
#include "text/line_count.h"
#include "text/slot_pool.h"
#include "text/file_place.h"
#include "text/source_record.h"
#include "text/swap_cache.h"
#include "text/swap_file.h"
#include "text/text_block.h"
#include "text/text_fault.h"

namespace vdx {

struct TextBuffer;
struct Value;  // language/value.h

inline constexpr size_t kReadAhead = 65536;         // bytes read from the source at a time
inline constexpr uint16_t kExpandedMinimum = 4096;  // an expanded block is merged up to this
inline constexpr uint16_t kVariableCapacity = 1000;
inline constexpr uint16_t kSplitLimit = 3072;       // largest block in a small buffer
inline constexpr Status kNoNeighbour = -18;         // StepBlock at the first or last block
// Largest file a buffer takes: offsets are 32-bit signed.
inline constexpr uint64_t kMaxTextFileSize = 0x7FFFFFFFull;

// A tagged block reference: none, a header slot index, or a swap offset.
enum class RefForm : uint8_t { kNone, kMemory, kSwap };
struct BlockRef {
  RefForm form = RefForm::kNone;
  uint32_t value = 0;
};

// Window cursor flags: the tag of each block reference and the pins held.
inline constexpr uint8_t kMainPinned = 0x04;
inline constexpr uint8_t kReadPinned = 0x08;
inline constexpr uint8_t kMainSwapRef = 0x10;
inline constexpr uint8_t kReadSwapRef = 0x20;
inline constexpr uint8_t kMainMemoryRef = 0x40;
inline constexpr uint8_t kReadMemoryRef = 0x80;

struct CursorMarks;

// The buffer a window's cursors point into. Setting it (or copying the
// marks that hold it) registers the marks with that buffer, as marks of a
// text editor register with their text, and a buffer that goes clears it.
class MarkedBuffer {
 public:
  ~MarkedBuffer() { Set(nullptr); }
  MarkedBuffer& operator=(TextBuffer* buffer) {
    Set(buffer);
    return *this;
  }
  MarkedBuffer& operator=(const MarkedBuffer& other) {
    Set(other.buffer_);
    return *this;
  }
  operator TextBuffer*() const { return buffer_; }
  TextBuffer* operator->() const { return buffer_; }
  TextBuffer& operator*() const { return *buffer_; }

 private:
  friend struct CursorMarks;  // copies it as part of the marks
  friend struct MarkList;     // clears it when the buffer goes
  MarkedBuffer() = default;   // only as the first member of marks
  MarkedBuffer(const MarkedBuffer& other) { Set(other.buffer_); }
  void Set(TextBuffer* buffer);
  TextBuffer* buffer_ = nullptr;
};

// The block references of a window's main and read cursors. Invariants:
//  - the main reference is main_block when kMainMemoryRef is set, the swap
//    offset main_swap when kMainSwapRef is set, none when neither is;
//    likewise the read reference with the kRead... bits;
//  - kMainPinned / kReadPinned: the marks hold one pin on that block,
//    which then is a memory reference;
//  - while `buffer` is set the marks are on its list, and the buffer
//    rewrites them whenever it evicts, fetches or unlinks a block.
struct CursorMarks {
  CursorMarks() = default;  // made here: only marks make a MarkedBuffer
  MarkedBuffer buffer;  // first: the buffer's list names the marks by it
  uint8_t cursor_flags = 0;
  TextBlock* main_block = nullptr;
  int32_t main_swap = -1;
  TextBlock* read_block = nullptr;
  int32_t read_swap = -1;
  const uint8_t* read_pointer = nullptr;  // into read_block's text
};

// The marks registered with a buffer, in no particular order: the first
// few in place (a buffer seldom has more than a window or two, and a run
// makes a buffer for each file), the rest in `more`. The store knows every
// list, for its invariant check.
struct MarkList {
  static constexpr size_t kInPlace = 4;
  std::array<CursorMarks*, kInPlace> in_place{};
  size_t count = 0;  // of in_place used
  std::vector<CursorMarks*> more;

  void Add(CursorMarks* marks);
  void Remove(CursorMarks* marks);
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (size_t i = 0; i < count; ++i) fn(in_place[i]);
    for (CursorMarks* marks : more) fn(marks);
  }

  MarkList();
  MarkList(const MarkList&) = delete;
  MarkList& operator=(const MarkList&) = delete;
  ~MarkList();
};

// A text: its blocks, its source and the files it is written to. The
// swap file part (swap_file.h) holds its names, faults, kept records and
// swap file.
//
// Invariants of the blocks (CheckTextBuffers verifies them):
//  1. A record is in memory exactly when it is the owner of its header slot
//     (block->header_slot->owner == block); otherwise it exists only as its
//     56-byte image at header_image in its buffer's swap file, or, for an
//     unchanged piece of the source, as a kept record at an offset from
//     kSourceRecordTag up (text/source_record.h).
//  2. Every reference to a record in memory is a memory reference (a header
//     slot index in links and first-block links, the record's address in
//     cursor marks); every reference to a record in the swap file is the
//     offset of its image. Eviction and fetching rewrite them all, the
//     links of neighbours in the swap file by their leading 12 bytes.
//  3. Links are symmetric: A's next designates B exactly when B's previous
//     designates A. Only the first block lacks a previous link; the last
//     non-merged block has no next link except to one merged block.
//  4. A pin keeps a record and its text in memory. pins of a data slot
//     equal pins of its owner's header slot.
//  5. `merged` blocks have used 0, line feeds 0 and no text; each follows a
//     block holding a large buffer, which holds their bytes, and holds one
//     pin for as long as it is merged.
//  6. A block in a small buffer holds at most 3072 bytes (1000 for a
//     variable text); a block in a large buffer less than 8192.
//  7. `dirty` implies the text is in memory; an `unread` block has no text
//     and no text position; `in source` and `in swap` never hold together.
//  8. Cursor marks of a buffer whose chain exists designate records in
//     memory by their memory references, and hold pins where they say so.
//
// Text states and the function making each transition:
//   unread     -> in source   LoadBlockText
//   in source  -> dirty       ShrinkBlock of a changed expanded block
//   dirty      -> in swap     FlushSmallBuffer
//   any        -> merged      ExpandBlock; back by ShrinkBlock or UnlinkBlock
//   (new split) in swap, -1   InsertBlockAfter; gets text in ShrinkBlock
struct TextBuffer : SwapFile {
  BlockRef first;               // the first block
  FileHandle source;            // input file of a file text (closed when new)
  int64_t source_size = 0;      // size of the source file when opened
  FileIdentity source_identity; // the file that was read, checked before it is replaced
  Value* variable = nullptr;    // source of a variable text
  char kind = 'f';              // 'f' file, 'v' variable
  char open_mode = 'w';         // 'r', 'w', 'n'; 'w' for a variable
  std::string save_as_name;     // empty: none
  // Where the file lives: its held directory and entry name, reached by
  // the walk or placed from the name once (links followed by the owner
  // rule); it is read and replaced there. write_place is where the text
  // goes: the same, or the save-as name's place.
  FilePlace place;
  FilePlace write_place;
  std::string temp_name;        // temporary output name (text files), as a path
  std::string temp_entry;       // its entry in write_place's directory; empty: by path
  FileHandle output;            // temporary output file (text files)
  // The output has no name yet (temp_name and temp_entry empty): it takes
  // one in write_place's directory once flushed, just before its rename.
  bool output_unnamed = false;
  int64_t output_size = 0;      // bytes written to it, and how many of them
  int64_t output_synced = 0;    // have been started on their way to disk
  // The source has holes: whole pages of zeros are not written but
  // skipped, so they stay holes. output_page gathers the page being made;
  // output_hole bytes of zeros are skipped before the next bytes written.
  bool keep_holes = false;
  std::vector<uint8_t> output_page;
  int64_t output_hole = 0;
  // The source read ahead: ahead_size bytes from ahead_start, at most
  // kReadAhead (fewer only at the end of the file). Bytes held are not read
  // again: a refill keeps those from the new start on and reads only what
  // follows them.
  std::unique_ptr<uint8_t[]> ahead;
  int64_t ahead_start = 0;
  size_t ahead_size = 0;
  int64_t source_bytes_read = 0;  // all reads of the source together (tests, benchmarks)
  // A streamed text: its finished blocks leave the chain as the scan
  // passes them (text/text_file.h, StreamFinishedText). The first
  // streamed_source bytes of the source were dropped unchanged before the
  // output was opened and are still to be copied to it; stream_lost: a
  // streamed write failed, and what was dropped cannot be written again.
  // Without stream_writes (the write would ask, or is not to be made) only
  // the unchanged start is dropped, and streaming ends at the first change.
  bool streaming = false;
  bool stream_writes = false;
  bool stream_lost = false;
  int64_t streamed_source = 0;
  // Text of dropped blocks not yet written, gathered into writes of 64 KB,
  // and the thread that writes them while the scan goes on (made at the
  // first such write; ended before anything else uses the output).
  std::vector<uint8_t> stream_gather;
  std::unique_ptr<WriteBehind> output_writer;
  int16_t window_count = 0;
  uint8_t text_flag = 0;        // 1 text, 0 binary; set when the first block is read
  uint8_t modified = 0;
  uint8_t main_file = 0;
  MarkList marks;               // the cursors that point into this text
};


// The record predicates and pins, inline: the cursors and every piece of
// the buffer ask them at each step.

// The record in header slot `index`.
inline TextBlock* BlockAt(uint32_t index) { return g_pools.headers.slots[index].record.get(); }
inline uint32_t SlotIndexOf(const TextBlock* block) { return block->header_slot->index; }

// The block's text is in a large buffer: it is expanded.
inline bool HoldsLargeBuffer(const TextBlock* block) {
  return block->data_slot != nullptr && block->data_slot->capacity == kLargeCapacity;
}

// Marks the block's header and data slots most recently used.
inline void TouchBlock(TextBlock* block) {
  TouchSlot(g_pools.headers, block->header_slot->index);
  if (block->data_slot != nullptr) {
    TouchSlot(HoldsLargeBuffer(block) ? g_pools.large : g_pools.small, block->data_slot->index);
  }
}

inline void PinBlock(TextBlock* block) {
  if (block == nullptr) return;
  PoolSlot* slot = block->header_slot;
  ++slot->pins;
  if (block->data_slot) block->data_slot->pins = slot->pins;
}
inline void UnpinBlock(TextBlock* block) {
  if (block == nullptr) return;
  PoolSlot* slot = block->header_slot;
  if (slot->pins > 0) --slot->pins;
  if (block->data_slot) block->data_slot->pins = slot->pins;
}
inline bool IsPinned(const TextBlock* block) {
  return block != nullptr && block->header_slot->pins > 0;
}
// The record occupies its header slot (else it exists only as its image).
inline bool IsInMemory(const TextBlock* block) {
  return block->header_slot != nullptr && block->header_slot->owner == block;
}

// A new record from the template, in a header slot (evicting if needed);
// -8 when every header slot is pinned.
[[nodiscard]] Status NewBlock(TextBuffer* buffer, TextBlock** block);
// Brings the record whose image is at `offset` back into a header slot.
[[nodiscard]] Status FetchBlock(TextBuffer* buffer, int32_t offset,
                                TextBlock** block);
// The buffer's first block, fetched when it is in the swap file.
[[nodiscard]] Status FirstBlock(TextBuffer* buffer, TextBlock** block);
// The neighbouring records (fetched as needed); null where none.
[[nodiscard]] Status Neighbours(TextBlock* block, TextBlock** previous,
                                TextBlock** next);
// Replaces *block by the next (direction > 0) or previous non-merged block;
// -18 at the last or first block. Forward steps bring the start offsets and
// lines of the blocks reached up to date.
[[nodiscard]] Status StepBlock(TextBlock** block, int direction);

// Gives the block a small buffer and its text (reading the source lazily).
[[nodiscard]] Status LoadBlockText(TextBlock* block);
// Moves the block into a large buffer, merging followers up to 4096 bytes.
[[nodiscard]] Status ExpandBlock(TextBlock* block);
// Moves an expanded block back into a small buffer, splitting changed text.
[[nodiscard]] Status ShrinkBlock(TextBlock* block);
[[nodiscard]] Status InsertBlockAfter(TextBlock* block);
void UnlinkBlock(TextBlock* block);
// Takes the buffer's first block out of the chain once its text has been
// written out: the next block becomes the first, with its start offset,
// line and column brought up to date, and nothing is kept of the first
// (record, kept record or images). -18 when it is the last block.
[[nodiscard]] Status DropFirstBlock(TextBuffer* buffer);
// Writes a dirty small buffer to the swap file, then frees the slot.
void FlushSmallBuffer(uint16_t slot_index);
// Frees every slot of the buffer without writing anything.
void DropBufferBlocks(TextBuffer* buffer);


// Hands out a buffer's text in order, one block at a time, for writing it
// out without a window. The current block stays pinned between calls.
struct TextWalk {
  TextBuffer* buffer = nullptr;
  TextBlock* block = nullptr;   // pinned while the walk is on it
  int32_t position = 0;         // text offset of the next piece
  bool handed = false;          // block's text was handed out already
  bool done = false;
};
[[nodiscard]] Status BeginTextWalk(TextBuffer* buffer, TextWalk* walk);
// The next piece (valid until the next call); empty with walk->done at the end.
[[nodiscard]] Status NextTextPiece(TextWalk* walk, std::span<const uint8_t>* piece);
void EndTextWalk(TextWalk* walk);

// Verifies the invariants of the pools, the chains and the swap images of
// every buffer in memory; returns an empty string or the first violation.
// Called from assert and from the randomized test only.
std::string CheckTextBuffers();

}  // namespace vdx
