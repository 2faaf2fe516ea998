// A buffer's swap file: created on the first spill next to the edited file,
// exclusively and readable by the user only, registered for removal if the
// process is ended by a signal, deleted when the buffer closes. Used by the
// text buffer; uses host files and process clean-up, console messages.
#include "text/swap_file.h"

#include <cstdlib>

#include "console/messages.h"
#include "host/process.h"
#include "text/temp_name.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

// Invariants:
//  1. The swap file exists exactly while swap_created is set; swap_name is
//     then its name, registered for removal if a signal ends the run.
//  2. Images are appended at swap_size and keep their offset for good: 56
//     bytes for a record, a small buffer's 4096 bytes for a text.
//  3. Offsets stay below 2 GiB; a swap file that would pass it is full.

namespace {

constexpr uint32_t kSwapMode = 0600;

// The program cannot go on without somewhere to page to: the run ends with
// exit status 1, after removing every swap file of the run (also those the
// signal clean-up table had no room for) and its registered temporaries.
[[noreturn]] void FailSwapCreation(const std::string& name) {
  (void)PrintErrorMessage(kErrAccess, name);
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
    FailSwapCreation(TempNameCandidate(buffer->swap_name));
  }
  buffer->swap_name = name;
  buffer->swap_created = true;
  buffer->swap_size = 0;
  (void)RegisterCleanupPath(name);
}

}  // namespace

Status SwapWrite(const void* data, size_t size, TextBuffer* buffer,
                 int32_t* offset) {
  if (!buffer->swap_created) CreateSwapFile(buffer);
  int32_t at = *offset;
  if (at < 0) {
    // Offsets are signed 32-bit; a swap file that would pass 2 GiB is full.
    if (static_cast<int64_t>(buffer->swap_size) + static_cast<int64_t>(size) >
        INT32_MAX) {
      buffer->swap_failed = true;
      RecordTextError(buffer, TextFault::kSwapWrite);
      return kErrAccess;
    }
    at = buffer->swap_size;
  }
  if (WriteFileAt(buffer->swap, at, data, size) != kOk) {
    buffer->swap_failed = true;
    RecordTextError(buffer, TextFault::kSwapWrite);
    return kErrAccess;
  }
  if (*offset < 0) {
    *offset = at;
    buffer->swap_size = at + static_cast<int32_t>(size);
  }
  return kOk;
}

Status SwapRead(void* data, size_t size, TextBuffer* buffer, int32_t offset) {
  size_t got = 0;
  if (!buffer->swap_created || offset < 0 ||
      ReadFileAt(buffer->swap, offset, data, size, &got) != kOk ||
      got != size) {
    buffer->swap_failed = true;
    RecordTextError(buffer, TextFault::kSwapRead);
    return kErrAccess;
  }
  return kOk;
}

void CloseSwapFile(TextBuffer* buffer) {
  if (!buffer->swap_created) return;
  (void)CloseFile(buffer->swap);
  (void)RemoveFile(buffer->swap_name);
  UnregisterCleanupPath(buffer->swap_name);
  buffer->swap_created = false;
  buffer->swap_size = 0;
}

}  // namespace vdx
