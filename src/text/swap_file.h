// The swap file of a text buffer: images of block records and of small
// text buffers at fixed offsets, created on first use next to the edited
// file (exclusively, mode 0600, registered for removal on a signal) and
// deleted when the buffer closes. Used by the text buffer; uses the kept
// records, the swap cache and host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/status.h"
#include "host/directory_handle.h"
#include "host/file_system.h"
#include "text/source_record.h"
#include "text/swap_cache.h"
#include "text/text_fault.h"

namespace vdx {

// The swap file is laid out in extents of one swap page, each holding
// images of one kind only, so that the records rewritten as a text is
// walked dirty only record pages, and the pages of changed text are
// written once and read back once.
inline constexpr int64_t kSwapExtent = static_cast<int64_t>(kSwapPageSize);
// Offsets in the swap file count units of kSwapUnit bytes (every image
// starts on one), so that the offsets of records and links, below 2^30,
// reach 8 GiB: more than a text under 2 GiB needs (blocks of a changed
// text hold over 1024 bytes each, and each costs at most 3180 bytes, the extents' ends included).
inline constexpr int64_t kSwapUnit = 8;
// A text image holds a small buffer's text, at most 3072 bytes (a block in
// a small buffer never holds more); a record image is kImageSize bytes.
inline constexpr size_t kTextImageSize = 3072;
enum class SwapImage : uint8_t { kRecord, kText };

// The paging part of a text buffer: its names and failures, its kept
// records (whose offsets the swap file's reads and link rewrites reach)
// and its swap file. A swap file that exists is known to the store until
// it is closed, so that a run that must end can remove every one.
struct SwapFile : TextFaults, KeptRecords {
  FileHandle swap;              // open once something was spilled
  bool swap_created = false;
  int64_t swap_size = 0;        // end of the swap file in bytes: where extents are appended
  // The extent that new images of each kind are appended to: images from
  // *_fill on, up to *_end.
  int64_t record_fill = 0, record_end = 0;
  int64_t text_fill = 0, text_end = 0;
  std::vector<int32_t> free_record_images;  // released images, reused first
  std::vector<int32_t> free_text_images;
  SwapCache swap_cache;         // pages of the swap file in memory
  // The directory held for the edited file, where the swap file is made
  // (by its descriptor) when set, and the swap file's entry there.
  std::shared_ptr<DirectoryHandle> swap_directory;
  std::string swap_directory_path;
  std::string swap_entry;

  SwapFile() = default;
  SwapFile(const SwapFile&) = delete;
  SwapFile& operator=(const SwapFile&) = delete;
  ~SwapFile();
};

// Writes `size` bytes of an image at *offset. A negative *offset gets an
// image of that kind: one released before, else a new one at the end; the
// offset is stored. Creates the swap file on first use. kErrAccess on
// failure (recorded in the buffer); once the swap file failed nothing more
// is written. A swap file that cannot be created ends the program:
// "access error on file: %s\n" and exit status 1.
[[nodiscard]] Status SwapWrite(const void* data, size_t size, SwapFile* file,
                               int32_t* offset, SwapImage kind);
// Reads `size` bytes at an offset; kErrAccess (recorded in the buffer) when
// they cannot be read whole.
[[nodiscard]] Status SwapRead(void* data, size_t size, SwapFile* file,
                              int32_t offset);
// The image at `offset` is no longer referenced: a later image of its kind
// takes its place.
void ReleaseSwapImage(SwapFile* file, int32_t offset, SwapImage kind);
// Closes and deletes the buffer's swap file, if it was created.
void CloseSwapFile(SwapFile* file);

}  // namespace vdx
