// Pages of a buffer's swap file held in memory: every image read and
// written goes through them, and a changed page goes to the file whole when
// its place is needed, so the many small writes of records, links and texts
// become a few large ones. Used by the swap file; uses host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/status.h"
#include "host/file_system.h"
#include "text/text_fault.h"

namespace vdx {

inline constexpr size_t kSwapPageSize = 65536;

// Invariants:
//  1. A page with start >= 0 holds the kSwapPageSize bytes of the file
//     from start (a multiple of the page size), as the file would hold them
//     with every write made; dirty when the file does not hold them yet.
//  2. The file holds bytes only below disk_size (pages are written whole,
//     so it is a multiple of the page size); a page from there on starts
//     as zeros without a read.
struct SwapPage {
  int64_t start = -1;
  uint64_t used = 0;   // cache clock at the last use
  bool dirty = false;
  std::unique_ptr<uint8_t[]> bytes;
};
struct SwapCache {
  std::vector<SwapPage> pages;  // made as needed, as many as the pool sizes say
  uint64_t clock = 0;
  int64_t disk_size = 0;
};

// Copy bytes of the swap file `file` at byte offset `at` through the pages
// of `cache`. A failing read or write of the file fails the swap file
// (recorded in `faults`) and gives kErrAccess.
[[nodiscard]] Status ReadSwapBytes(SwapCache& cache, FileHandle& file, TextFaults* faults,
                                   int64_t at, void* data, size_t size);
[[nodiscard]] Status WriteSwapBytes(SwapCache& cache, FileHandle& file, TextFaults* faults,
                                    int64_t at, const void* data, size_t size);
// Forgets every page (the swap file is going).
void DropSwapPages(SwapCache& cache);

}  // namespace vdx
