// Loading and writing file texts: opening a buffer's source, writing a
// changed text through a temporary file next to the file, backups with the
// backup flag and extension, save-as names. Called by the window code when
// a window opens and when the last window on a buffer closes; uses the
// text buffer and its walk, the write-dialog hook and host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/status.h"

namespace vdx {

struct TextBuffer;  // text/text_buffer.h

// Test-only switch: a streamed output's writes go through a writer thread
// while the scan goes on (false: each is made on the scan's thread).
struct OutputMode {
  bool write_behind = true;
};
extern OutputMode g_output_mode;
void ResetOutputMode();

// Opens the buffer's source (kind, mode and name set) and reads its first
// block. 0, -2 file not found, -3 access error, -9 a file of 2 GiB or more,
// -8 no block slot. Failures -2, -3, -9 are queued with the name on the
// deferred message queue.
[[nodiscard]] Status OpenText(TextBuffer& buffer);

// Asks the write dialog; when it says execute write, creates the temporary
// output file next to the target. 0 (nothing to write, or the output file
// is open) or -3 (it cannot be created, or the text became unwritable).
// A streamed text's output, open already, is kept (copied to the save-as
// name's place when one was given), or removed when nothing is written.
[[nodiscard]] Status BeginWrite(TextBuffer& buffer);

// Streams the whole text of the buffer into its output file through the
// text walk. A failed write is remembered in the buffer (the text is not
// put in place) and returned: 0 or -3.
[[nodiscard]] Status WriteText(TextBuffer& buffer);

// A text that streams (buffer.streaming, set by the run before its scan):
// every block that ends at or before text offset keep_from, and that no
// cursor holds, is written to the output and leaves the text. The output
// is made when the first block that is not the unchanged source must be
// written (without buffer.stream_writes streaming ends there instead);
// until then the unchanged start is only counted, to be copied from the
// source. Where a block cannot be taken (a fetch fails, the
// output cannot be made) streaming ends and the write at the end goes on
// from there. 0, or -3 when a write failed: the output is removed and the
// text will not be written (the write dialog still asks, the write then
// fails as it would have).
[[nodiscard]] Status StreamFinishedText(TextBuffer& buffer, int32_t keep_from);

// Appends bytes to the buffer's open output file. On failure the output is
// discarded (the temporary file removed) and -3 returned, so FinishText
// leaves the file on disk as it was.
[[nodiscard]] Status WriteOutput(TextBuffer& buffer, const void* data, size_t size);

// Closes the buffer's files; when an output file was written completely,
// puts it in place with PutTextInPlace. 0, or -3 when the written text
// could not be put in place; that failure has been reported (the access
// error, and a line that says why where there is more to say).
[[nodiscard]] Status FinishText(TextBuffer& buffer);

// Waits for the streamed writes still in flight and ends their thread,
// before the output is closed by other means; a failure among them
// discards the output and loses the stream, and -3 is returned.
[[nodiscard]] Status SettleOutput(TextBuffer& buffer);

// The last step of writing a text, on a buffer whose output file holds the
// whole text and is still open: the output gets the owner, bits and
// extended attributes of the file it replaces, is flushed to disk and
// closed; unless the file changed on disk since it was read (the output is
// then kept under its temporary name, which is reported), the previous
// file becomes the backup and the output takes the file's name. On any
// failure the file and its backup are as they were, and no temporary file
// is left. Does not report; *note gets the line that says why, if any.
[[nodiscard]] Status PutTextInPlace(TextBuffer& buffer, std::string* note);

// Reports a text that was not written: the error (an access error) with
// the name it was to be written under, and the line that says why, if
// any. On a fresh line, not after the path the driver printed; in the log
// too, where it follows the "writing changes to file" line and tells that
// the file was not written after all; mirrored on standard error, where a
// script needs the name of a kept text.
void ReportWriteFailure(const TextBuffer& buffer, Status status, const std::string& note);

// The backup name of a file: its whole name and the backup extension
// ("conn.c" and ".bak" give "conn.c.bak"; the extension "." gives "conn.c.").
std::string BackupName(std::string_view name, std::string_view extension);

// The name that receives the written text: the save-as name when set, else
// the buffer's name.
const std::string& WriteTargetName(const TextBuffer& buffer);

}  // namespace vdx
