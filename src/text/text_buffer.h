// The paged text buffer: a TextBuffer's text held as a doubly linked chain
// of TextBlock records in the shared slot pools, read lazily from the source
// file in 3072-byte pieces, paged out to the buffer's swap file, expanded
// into a large buffer under a main cursor and shrunk back with splits.
// Used by the cursors, the text files, the windows and the text walk of
// the writer; uses the slot pools, the swap file and host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/status.h"
#include "host/file_system.h"
#include "text/line_count.h"
#include "text/slot_pool.h"
#include "text/source_record.h"
#include "text/swap_cache.h"
#include "text/text_block.h"

namespace vdx {

struct Value;  // language/value.h

inline constexpr uint16_t kReadPiece = 3072;        // bytes of the source a block starts with
inline constexpr size_t kReadAhead = 65536;         // bytes read from the source at a time
inline constexpr uint16_t kExpandedMinimum = 4096;  // an expanded block is merged up to this
inline constexpr uint16_t kVariableCapacity = 1000;
inline constexpr Status kNoNeighbour = -18;         // StepBlock at the first or last block

// A tagged block reference: none, a header slot index, or a swap offset.
enum class RefForm : uint8_t { kNone, kMemory, kSwap };
struct BlockRef {
  RefForm form = RefForm::kNone;
  uint32_t value = 0;
};

struct TextBuffer {
  BlockRef first;               // the first block
  std::string name;             // file name as given; empty for a variable
  FileHandle source;            // input file of a file text (closed when new)
  int64_t source_size = 0;      // size of the source file when opened
  FileIdentity source_identity; // the file that was read, checked before it is replaced
  Value* variable = nullptr;    // source of a variable text
  char kind = 'f';              // 'f' file, 'v' variable
  char open_mode = 'w';         // 'r', 'w', 'n'; 'w' for a variable
  std::string save_as_name;     // empty: none
  std::string temp_name;        // temporary output name (text files)
  FileHandle output;            // temporary output file (text files)
  int64_t output_size = 0;      // bytes written to it, and how many of them
  int64_t output_synced = 0;    // have been started on their way to disk
  std::string swap_name;        // model path until the swap file exists, then its name
  FileHandle swap;              // open once something was spilled
  bool swap_created = false;
  int64_t swap_size = 0;        // end of the swap file in bytes: where images are appended
  std::vector<int32_t> free_record_images;  // released images, reused first
  std::vector<int32_t> free_text_images;
  SwapCache swap_cache;         // pages of the swap file in memory
  // Records of unchanged source pieces out of memory, by piece, and those
  // of their links that are not to the neighbouring pieces.
  std::vector<SourceRecord> source_records;
  SourceLinkTable source_links;
  int32_t read_position = 0;    // where the next unread piece of the source starts
  // The source read ahead: ahead_size bytes from ahead_start, read in one
  // call of kReadAhead bytes (fewer only at the end of the file).
  std::unique_ptr<uint8_t[]> ahead;
  int64_t ahead_start = 0;
  size_t ahead_size = 0;
  int16_t window_count = 0;
  uint8_t text_flag = 0;        // 1 text, 0 binary; set when the first block is read
  uint8_t modified = 0;
  uint8_t main_file = 0;
  // A failed read of the source or of the swap file, or a failed write of
  // the swap file: the text in memory may be incomplete and must not be
  // written. io_error is kErrAccess and io_error_name names the failing file.
  Status io_error = kOk;
  std::string io_error_name;
  // The swap file failed: its images may be stale or missing, so records
  // are no longer fetched from it; the chain is walked only through the
  // records in memory, and no walk over a damaged chain can loop.
  bool swap_failed = false;
};


// The record in header slot `index`.
TextBlock* BlockAt(uint32_t index);
uint32_t SlotIndexOf(const TextBlock* block);

// Marks the block's header and data slots most recently used.
void TouchBlock(TextBlock* block);

void PinBlock(TextBlock* block);
void UnpinBlock(TextBlock* block);
bool IsPinned(const TextBlock* block);
// The record occupies its header slot (else it exists only as its image).
bool IsInMemory(const TextBlock* block);
// The block's text is in a large buffer: it is expanded.
bool HoldsLargeBuffer(const TextBlock* block);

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
// Writes a dirty small buffer to the swap file, then frees the slot.
void FlushSmallBuffer(uint16_t slot_index);
// Frees every slot of the buffer without writing anything.
void DropBufferBlocks(TextBuffer* buffer);

// What failed when a text became unwritable.
enum class TextFault : uint8_t { kSourceRead, kSwapWrite, kSwapRead };
// Records a read or swap failure: the text becomes unwritable and the run
// of the program over it ends at its next statement. The first failure of
// a buffer is reported, once: "access error on file: %s\n" naming the
// edited file, and a line naming the swap file when that failed.
void RecordTextError(TextBuffer* buffer, TextFault fault);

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
