// A buffer's swap file: created on the first spill next to the edited file,
// exclusively and readable by the user only, registered for removal if the
// process is ended by a signal, deleted when the buffer closes. Used by the
// text buffer; uses host files and process clean-up, console messages.
#include "text/swap_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "host/process.h"
#include "text/source_record.h"
#include "text/swap_cache.h"
#include "text/temp_name.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

// Invariants:
//  1. The swap file exists exactly while swap_created is set; swap_name is
//     then its name, registered for removal if a signal ends the run.
//  2. An image keeps its offset while anything refers to it: kImageSize
//     bytes for a record, kTextImageSize for a text, each starting on a
//     kSwapUnit boundary. A released image is on its kind's free list and
//     the next new image of that kind reuses it; only when the list is
//     empty is an image appended at swap_size.
//  3. Offsets (in units) stay below kSourceRecordTag (2^30); a swap file
//     that would pass 8 GiB is full. Offsets from the tag up name records
//     kept in memory (text/source_record.h): reading them and rewriting
//     their links never touches the file.

namespace {

constexpr uint32_t kSwapMode = 0600;

// The program cannot go on without somewhere to page to: the run ends with
// exit status 1, after removing every swap file of the run (also those the
// signal clean-up table had no room for) and its registered temporaries.
// The report names the swap file and the edited file that needed it.
[[noreturn]] void FailSwapCreation(const std::string& name, const TextBuffer& buffer) {
  ClearLine();
  (void)PrintErrorMessage(kErrAccess, FileName{name});
  if (!buffer.name.empty())
    (void)PrintErrorText("  the swap file for %s could not be created; the run ends\n", FileName{buffer.name});
  for (auto& buffer : g_windows.buffers) {
    if (buffer) CloseSwapFile(buffer.get());
  }
  RemoveCleanupPaths();
  std::exit(1);
}

void CreateSwapFile(TextBuffer* buffer) {
  std::string name;
  if (CreateTempFile(buffer->swap_name, kSwapMode, &buffer->swap, &name) !=
      kOk) {
    FailSwapCreation(TempNameCandidate(buffer->swap_name), *buffer);
  }
  buffer->swap_name = name;
  buffer->swap_created = true;
  buffer->swap_size = 0;
  DropSwapPages(buffer);
  (void)RegisterCleanupPath(name);
}

}  // namespace

static_assert(kImageSize % kSwapUnit == 0 && kTextImageSize % kSwapUnit == 0);

Status SwapWrite(const void* data, size_t size, TextBuffer* buffer,
                 int32_t* offset, SwapImage kind) {
  if (IsSourceRecordOffset(*offset)) {
    if (kind == SwapImage::kRecord && size == static_cast<size_t>(kImageLinkBytes) &&
        WriteSourceRecordLinks(buffer, *offset, static_cast<const uint8_t*>(data))) {
      return kOk;
    }
    RecordTextError(buffer, TextFault::kSwapWrite);
    return kErrAccess;
  }
  if (buffer->swap_failed) return kErrAccess;
  if (!buffer->swap_created) CreateSwapFile(buffer);
  std::vector<int32_t>& free_list =
      kind == SwapImage::kRecord ? buffer->free_record_images : buffer->free_text_images;
  const int64_t image_size = kind == SwapImage::kRecord ? kImageSize : kTextImageSize;
  int32_t at = *offset;
  bool appended = false;
  if (at < 0 && !free_list.empty()) {
    at = free_list.back();
    free_list.pop_back();
  } else if (at < 0) {
    if ((buffer->swap_size + image_size) / kSwapUnit >= kSourceRecordTag) {
      buffer->swap_failed = true;
      RecordTextError(buffer, TextFault::kSwapWrite);
      return kErrAccess;
    }
    at = static_cast<int32_t>(buffer->swap_size / kSwapUnit);
    appended = true;
  }
  if (WriteSwapBytes(buffer, static_cast<int64_t>(at) * kSwapUnit, data, size) != kOk) {
    // A reused image stays free: nothing refers to it.
    if (*offset < 0 && !appended) free_list.push_back(at);
    buffer->swap_failed = true;
    RecordTextError(buffer, TextFault::kSwapWrite);
    return kErrAccess;
  }
  if (appended) buffer->swap_size += image_size;
  *offset = at;
  return kOk;
}

Status SwapRead(void* data, size_t size, TextBuffer* buffer, int32_t offset) {
  if (IsSourceRecordOffset(offset)) {
    if (ReadSourceRecord(buffer, offset, static_cast<uint8_t*>(data), size)) return kOk;
    RecordTextError(buffer, TextFault::kSwapRead);
    return kErrAccess;
  }
  if (!buffer->swap_created || offset < 0 ||
      static_cast<int64_t>(offset) * kSwapUnit + static_cast<int64_t>(size) > buffer->swap_size ||
      ReadSwapBytes(buffer, static_cast<int64_t>(offset) * kSwapUnit, data, size) != kOk) {
    buffer->swap_failed = true;
    RecordTextError(buffer, TextFault::kSwapRead);
    return kErrAccess;
  }
  return kOk;
}

void ReleaseSwapImage(TextBuffer* buffer, int32_t offset, SwapImage kind) {
  if (IsSourceRecordOffset(offset)) {
    ReleaseSourceRecord(buffer, offset);
    return;
  }
  if (offset < 0 || !buffer->swap_created) return;
  (kind == SwapImage::kRecord ? buffer->free_record_images : buffer->free_text_images)
      .push_back(offset);
}

void CloseSwapFile(TextBuffer* buffer) {
  ClearSourceRecords(buffer);
  if (!buffer->swap_created) return;
  (void)CloseFile(buffer->swap);
  (void)RemoveFile(buffer->swap_name);
  UnregisterCleanupPath(buffer->swap_name);
  buffer->swap_created = false;
  buffer->swap_size = 0;
  DropSwapPages(buffer);
  buffer->free_record_images.clear();
  buffer->free_text_images.clear();
}

}  // namespace vdx
