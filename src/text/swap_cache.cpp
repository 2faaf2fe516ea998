// The page cache of a swap file: finding a page, taking the least recently
// used one for another (writing it back when changed), and copying across
// page ends. Used by the swap file; uses host files.
#include "text/swap_cache.h"

#include <algorithm>
#include <cstring>

#include "host/file_system.h"
#include "text/slot_pool.h"

namespace vdx {

namespace {

Status Fail(TextFaults* faults, TextFault fault) {
  faults->swap_failed = true;
  RecordTextError(faults, fault);
  return kErrAccess;
}

// The page that holds byte `start` (a page start), read in or made.
Status GetPage(SwapCache& cache, FileHandle& file, TextFaults* faults, int64_t start,
               SwapPage** out) {
  ++cache.clock;
  SwapPage* victim = nullptr;
  for (SwapPage& page : cache.pages) {
    if (page.start == start) {
      page.used = cache.clock;
      *out = &page;
      return kOk;
    }
    if (victim == nullptr || page.used < victim->used) victim = &page;
  }
  if (cache.pages.size() < std::max<size_t>(g_pools.sizes.swap_pages, 1)) {
    cache.pages.emplace_back();
    victim = &cache.pages.back();
    victim->bytes = std::make_unique_for_overwrite<uint8_t[]>(kSwapPageSize);
  } else if (victim->dirty) {
    if (WriteFileAt(file, victim->start, victim->bytes.get(), kSwapPageSize) != kOk) {
      // Its images are lost; the text is unwritable from now on.
      victim->start = -1;
      victim->dirty = false;
      return Fail(faults, TextFault::kSwapWrite);
    }
    cache.disk_size = std::max(cache.disk_size, victim->start + static_cast<int64_t>(kSwapPageSize));
  }
  victim->start = -1;
  victim->dirty = false;
  if (start < cache.disk_size) {
    size_t got = 0;
    if (ReadFileAt(file, start, victim->bytes.get(), kSwapPageSize, &got) != kOk ||
        got != kSwapPageSize) {
      return Fail(faults, TextFault::kSwapRead);
    }
  } else {
    std::memset(victim->bytes.get(), 0, kSwapPageSize);
  }
  victim->start = start;
  victim->used = cache.clock;
  *out = victim;
  return kOk;
}

template <typename Copy>
Status EachPage(SwapCache& cache, FileHandle& file, TextFaults* faults, int64_t at,
                size_t size, Copy copy) {
  size_t done = 0;
  while (done < size) {
    const int64_t position = at + static_cast<int64_t>(done);
    const int64_t start = position - position % static_cast<int64_t>(kSwapPageSize);
    SwapPage* page = nullptr;
    Status status = GetPage(cache, file, faults, start, &page);
    if (status != kOk) return status;
    const size_t within = static_cast<size_t>(position - start);
    const size_t n = std::min(size - done, kSwapPageSize - within);
    copy(*page, within, done, n);
    done += n;
  }
  return kOk;
}

}  // namespace

Status ReadSwapBytes(SwapCache& cache, FileHandle& file, TextFaults* faults, int64_t at,
                     void* data, size_t size) {
  auto* out = static_cast<uint8_t*>(data);
  return EachPage(cache, file, faults, at, size, [&](SwapPage& page, size_t within, size_t done, size_t n) {
    std::memcpy(out + done, page.bytes.get() + within, n);
  });
}

Status WriteSwapBytes(SwapCache& cache, FileHandle& file, TextFaults* faults, int64_t at,
                      const void* data, size_t size) {
  const auto* in = static_cast<const uint8_t*>(data);
  return EachPage(cache, file, faults, at, size, [&](SwapPage& page, size_t within, size_t done, size_t n) {
    std::memcpy(page.bytes.get() + within, in + done, n);
    page.dirty = true;
  });
}

void DropSwapPages(SwapCache& cache) { cache = SwapCache{}; }

}  // namespace vdx
