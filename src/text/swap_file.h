// The swap file of a text buffer: images of block records and of small
// text buffers at fixed offsets, created on first use next to the edited
// file (exclusively, mode 0600, registered for removal on a signal) and
// deleted when the buffer closes. Used by the text buffer; uses host files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/status.h"

namespace vdx {

struct TextBuffer;  // text/text_buffer.h

// Writes one image at *offset, appending (and storing the offset) when it
// is negative; creates the swap file on first use. kErrAccess on failure
// (recorded in the buffer). A swap file that cannot be created ends the
// program: "access error on file: %s\n" and exit status 1.
[[nodiscard]] Status SwapWrite(const void* data, size_t size,
                               TextBuffer* buffer, int32_t* offset);
// Reads one image; kErrAccess (recorded in the buffer) when it cannot be
// read whole.
[[nodiscard]] Status SwapRead(void* data, size_t size, TextBuffer* buffer,
                              int32_t offset);
// Closes and deletes the buffer's swap file, if it was created.
void CloseSwapFile(TextBuffer* buffer);

}  // namespace vdx
