// Loading and writing file texts. OpenText opens a buffer's source without
// blocking and notes which file it is; BeginWrite, WriteText and FinishText
// write a changed text to a temporary file next to the target (under /u,
// in the temporary directory, to become a patch entry), and
// PutTextInPlace flushes it to disk and only then renames it into place,
// after the backup. Called by the window code; uses the text buffer's
// blocks and walk, temp names, the message queue, the write-dialog hook,
// the console for reports and host files.
//
// The file on disk is never worse off than before:
//  1. Until the rename in PutTextInPlace it is untouched; any failed write,
//     flush or close before that removes the temporary file instead.
//  2. Owner, bits and extended attributes go on the temporary file through
//     its descriptor, before the flush; after the close only renames touch
//     it, so no name swapped in meanwhile receives them.
//  3. A file that is no longer the one that was read (replaced, grown,
//     rewritten, removed) is not replaced; the edited text is kept.
//  4. The previous backup stays until the new text is in place: the old
//     file gets a second, temporary name first, the new text is renamed
//     over the file, then the second name over the backup; a failure on
//     the way puts the old file back.
#include "text/text_file.h"

#include <algorithm>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "host/file_system.h"
#include "host/process.h"
#include "language/message_queue.h"
#include "host/directory_handle.h"
#include "text/block_expansion.h"
#include "text/cursor_gap.h"
#include "text/file_place.h"
#include "text/patch_output.h"
#include "text/swap_file.h"
#include "text/temp_name.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"

namespace vdx {

OutputMode g_output_mode;

void ResetOutputMode() { g_output_mode = OutputMode{}; }

namespace {

// Mode of a temporary file while it is written; it receives the bits of
// the file it replaces before it is flushed and renamed into place.
constexpr uint32_t kPrivateMode = 0600;

// Written text is started on its way to disk in pieces of this size.
constexpr int64_t kWriteBackPiece = 1 << 20;
// A text's pieces are a few KB each; they go out in writes of up to this.
constexpr size_t kGatheredWrite = 64 * 1024;

// Second lines of a write failure, saying why.
constexpr const char* kNoteChanged =
    "  the file was changed by another program during the run and is left as it is;\n"
    "  the edited text is kept in %s\n";
constexpr const char* kNoteWrittenByThisRun =
    "  this run already wrote the file, from another window on it, and leaves it as it is;\n"
    "  the edited text is kept in %s\n";
constexpr const char* kNoteChangedNoEntry =
    "  the file was changed by another program during the run; it is left out of the patch\n";
constexpr const char* kNoteBackupTooLong =
    "  its backup name would be longer than %d bytes; the file is left as it is\n";
constexpr const char* kNoteBackupIsDirectory =
    "  its backup name %s is a directory; the file is left as it is\n";
constexpr const char* kNoteNoBackup =
    "  its backup %s could not be made; the file is left as it is\n";
constexpr const char* kNoteNoBackupWritten =
    "  its backup %s could not be made, nor the file put back: it holds the new text\n";

// Places the buffer's own file once: the walk gave its place, or its name
// is placed now; a link is followed by the owner rule.
Status PlaceOwnFile(TextBuffer& buffer) {
  if (!buffer.place.IsHeld()) {
    if (Status st = PlaceTypedPath(buffer.name, &buffer.place); st != kOk) return st;
  }
  FileStatus status;
  LinkRefusal refusal;
  Status st = FollowLinks(&buffer.place, g_run.follow_every_link, &status, &refusal);
  if (!refusal.link.empty()) ReportLinkRefusal(refusal);
  return st;
}

// Where the text goes: the file's own place, or the save-as name placed
// once (a link there followed by the same rule).
Status PlaceWriteTarget(TextBuffer& buffer) {
  if (buffer.save_as_name.empty()) {
    if (!buffer.place.IsHeld() && PlaceOwnFile(buffer) != kOk) return kErrAccess;
    buffer.write_place = buffer.place;
    return kOk;
  }
  if (PlaceTypedPath(buffer.save_as_name, &buffer.write_place) != kOk) return kErrAccess;
  FileStatus status;
  LinkRefusal refusal;
  Status st = FollowLinks(&buffer.write_place, g_run.follow_every_link, &status, &refusal);
  if (!refusal.link.empty()) ReportLinkRefusal(refusal);
  return st == kOk ? kOk : kErrAccess;
}

// Removes a temporary file of the run; one that cannot be removed now
// stays registered, so the end of the run (or a signal) tries again.
void RemoveTemporary(const std::string& name) {
  if (RemoveFile(name) == kOk) UnregisterCleanupPath(name);
}

// The same for an entry of the target's directory, registered by its path.
void RemoveTemporaryAt(const FilePlace& place, const std::string& entry) {
  if (RemoveFileAt(*place.directory, entry) == kOk)
    UnregisterCleanupPath(place.directory_path + entry);
}

void DiscardOutput(TextBuffer& buffer) {
  // No write may still be on its way into the file being removed.
  if (buffer.output_writer) (void)FinishWriteBehind(*buffer.output_writer);
  buffer.stream_gather.clear();
  (void)CloseFile(buffer.output);  // an output without a name is gone with it
  buffer.output_unnamed = false;
  if (!buffer.temp_name.empty()) {
    if (!buffer.temp_entry.empty() && buffer.write_place.IsHeld()) {
      RemoveTemporaryAt(buffer.write_place, buffer.temp_entry);
    } else {
      RemoveTemporary(buffer.temp_name);
    }
    buffer.temp_name.clear();
    buffer.temp_entry.clear();
  }
}

// Owner, bits and extended attributes for the output, from the file it
// replaces: the source that was read, another file a save-as replaces, or
// for a new file the bits the user's files usually get.
Status SetOutputAttributes(TextBuffer& buffer, const FilePlace& target) {
  if (!buffer.save_as_name.empty() || !buffer.source.IsOpen()) {
    FileStatus status;
    if (GetFileStatusAt(*target.directory, target.name, &status) != kOk) return kErrAccess;
    if (status.exists) {
      FileHandle existing;
      FileIdentity identity;
      if (OpenRegularFileAt(*target.directory, target.name, &existing, &identity) != kOk)
        return kErrAccess;
      return CopyPermissions(existing, "", buffer.output);
    }
  }
  if (buffer.source.IsOpen()) return CopyPermissions(buffer.source, "", buffer.output);
  return SetFileMode(buffer.output, DefaultFileMode());
}

// Whether the file at target is still the one the buffer read: kOk, or
// kErrFileNotFound when it is not (changed, replaced or removed), or
// kErrAccess when that cannot be learned.
Status CheckStillTheFileRead(const TextBuffer& buffer, const FilePlace& target) {
  FileIdentity now;
  Status st = GetFileIdentityAt(*target.directory, target.name, &now);
  if (st == kErrFileNotFound) return kErrFileNotFound;
  if (st != kOk) return kErrAccess;
  return now == buffer.source_identity ? kOk : kErrFileNotFound;
}

// Why the file is not the one read: another program, or this run itself
// (another window on the file was closed and written first).
std::string ChangedNote(const TextBuffer& buffer, const FilePlace& target, const char* note,
                        const char* note_by_this_run) {
  FileIdentity now;
  if (GetFileIdentityAt(*target.directory, target.name, &now) == kOk) {
    ReachedFile reached;
    if (FindReachedFile(now, &reached) && reached.written)
      return FormatMessage(note_by_this_run, FileName{buffer.temp_name});
  }
  return FormatMessage(note, FileName{buffer.temp_name});
}

// A flushed copy of an open file, its bits and owner included, under a
// temporary name next to the target; *entry gets its name, and *kept (if
// given) the copy, still open.
Status CopyToTempName(FileHandle& from, const FilePlace& target, std::string* entry,
                      FileHandle* kept = nullptr) {
  FileHandle copy;
  {
    HeldSignals held;  // made and registered as one step
    if (CreateTempFileAt(*target.directory, kPrivateMode, &copy, entry) != kOk) return kErrAccess;
    (void)RegisterCleanupPath(target.directory_path + *entry);
  }
  Status st = kOk;
  std::vector<uint8_t> chunk(1 << 16);
  for (int64_t at = 0; st == kOk;) {
    size_t got = 0;
    st = ReadFileAt(from, at, chunk.data(), chunk.size(), &got);
    if (st == kOk && got > 0) st = WriteFile(copy, chunk.data(), got);
    if (got < chunk.size()) break;
    at += static_cast<int64_t>(got);
  }
  if (st == kOk) st = CopyPermissions(from, "", copy);
  if (st == kOk) st = SyncFile(copy);
  if (st == kOk && kept != nullptr) {
    *kept = std::move(copy);
    return kOk;
  }
  Status closed = CloseFile(copy);
  if (st == kOk) st = closed;
  if (st != kOk) {
    RemoveTemporaryAt(target, *entry);
    return kErrAccess;
  }
  return kOk;
}

// A copy of the source, for file systems without hard links.
Status CopySourceToTempName(TextBuffer& buffer, const FilePlace& target, std::string* entry) {
  return CopyToTempName(buffer.source, target, entry);
}

// The flushed output takes a temporary name beside the target, the one it
// is renamed from. Where the directory gives it none (a file system
// without hard links), a flushed copy under a temporary name takes its
// place.
Status NameOutput(TextBuffer& buffer, const FilePlace& target) {
  std::string entry;
  bool named = false;
  {
    HeldSignals held;  // named and registered as one step
    named = NameUnderTempNameAt(*target.directory, buffer.output, &entry) == kOk;
    if (named) (void)RegisterCleanupPath(target.directory_path + entry);
  }
  if (!named) {
    FileHandle copy;
    if (CopyToTempName(buffer.output, target, &entry, &copy) != kOk) return kErrAccess;
    buffer.output = std::move(copy);
  }
  buffer.output_unnamed = false;
  buffer.temp_entry = entry;
  buffer.temp_name = target.directory_path + entry;
  return kOk;
}

// The temporary output takes the target's name: it is the file now.
void OutputTakesItsName(TextBuffer& buffer) {
  UnregisterCleanupPath(buffer.temp_name);
  buffer.temp_name.clear();
  buffer.temp_entry.clear();
}

// Replaces the target by the output and the backup by the old file, in
// that order, so the previous backup stays until the new text is in place.
// Every step is relative to the target's held directory.
Status ReplaceWithBackup(TextBuffer& buffer, const FilePlace& target,
                         const std::string& backup, std::string* note) {
  const DirectoryHandle& dir = *target.directory;
  const std::string backup_path = target.directory_path + backup;
  std::string old_file;  // a second name of the previous file
  bool linked = false;
  {
    HeldSignals held;  // linked and registered as one step
    linked = LinkUnderTempNameAt(dir, target.name, &old_file) == kOk;
    if (linked) (void)RegisterCleanupPath(target.directory_path + old_file);
  }
  if (!linked && CopySourceToTempName(buffer, target, &old_file) != kOk) {
    *note = FormatMessage(kNoteNoBackup, FileName{backup_path});
    DiscardOutput(buffer);
    return kErrAccess;
  }
  if (RenameFileAt(dir, buffer.temp_entry, target.name) != kOk) {
    RemoveTemporaryAt(target, old_file);
    DiscardOutput(buffer);
    return kErrAccess;
  }
  OutputTakesItsName(buffer);
  if (RenameFileAt(dir, old_file, backup) != kOk) {
    // Without the backup the user asked for, the file goes back to what it
    // was; should even that fail, the new text stays and the old one goes.
    if (RenameFileAt(dir, old_file, target.name) == kOk) {
      UnregisterCleanupPath(target.directory_path + old_file);
      *note = FormatMessage(kNoteNoBackup, FileName{backup_path});
    } else {
      RemoveTemporaryAt(target, old_file);
      *note = FormatMessage(kNoteNoBackupWritten, FileName{backup_path});
    }
    return kErrAccess;
  }
  UnregisterCleanupPath(target.directory_path + old_file);
  return kOk;
}

// /u: the complete text becomes a patch entry in place of the write; the
// file stays as it is. As a write would, it names the file a link leads
// to, and it refuses a text made from a file that has changed since.
Status AddTextToPatch(TextBuffer& buffer, std::string* note) {
  note->clear();
  Status st = CloseFile(buffer.output);
  if (st == kOk && !buffer.write_place.IsHeld()) st = kErrAccess;
  if (st == kOk && buffer.save_as_name.empty() && buffer.source_identity.known) {
    st = CheckStillTheFileRead(buffer, buffer.write_place);
    if (st == kErrFileNotFound) {
      *note = kNoteChangedNoEntry;
      st = kErrAccess;
    }
  }
  if (st == kOk)
    st = AddPatchEntry(buffer.write_place, buffer.temp_name, buffer.text_flag == 0, note);
  DiscardOutput(buffer);
  return st == kOk ? kOk : kErrAccess;
}

}  // namespace

void ReportWriteFailure(const TextBuffer& buffer, Status status, const std::string& note) {
  g_run.file_failure = true;
  ClearLine();
  uint8_t old_log = SetLogSwitch(1);
  (void)PrintErrorMessage(status, FileName{ShownFileName(WriteTargetName(buffer))});
  if (!note.empty()) {
    MirrorErrorText(note);
    (void)PrintNamingText(note);
  } else {
    PrintFailureReason();
  }
  (void)SetLogSwitch(old_log);
}

std::string BackupName(std::string_view name, std::string_view extension) {
  std::string backup(name);
  backup.append(extension);
  return backup;
}

const std::string& WriteTargetName(const TextBuffer& buffer) {
  return buffer.save_as_name.empty() ? buffer.name : buffer.save_as_name;
}

Status OpenText(TextBuffer& buffer) {
  if (buffer.kind == 'f' && buffer.open_mode != 'n') {
    // Only regular files, checked on the open descriptor: a FIFO would
    // block, a device never ends, and either may be swapped in after a stat.
    FileIdentity identity;
    // The walk's place is opened as it is first (never through a link);
    // only when that fails is it placed by the owner rule and opened again,
    // so a regular file costs no status call of its own.
    Status st = buffer.place.IsHeld() ? OpenRegularFileAt(*buffer.place.directory,
                                                          buffer.place.name, &buffer.source,
                                                          &identity)
                                      : kErrAccess;
    if (st != kOk) {
      st = PlaceOwnFile(buffer);
      if (st == kOk)
        st = OpenRegularFileAt(*buffer.place.directory, buffer.place.name, &buffer.source,
                               &identity);
    }
    if (st == kOk && identity.size > kMaxTextFileSize) {
      (void)CloseFile(buffer.source);
      st = kErrFileSize;
    }
    if (st != kOk) {
      (void)QueueMessage(st, buffer.name, "");
      return st;
    }
    // A swap file beside the file goes in the directory held for it.
    if (buffer.swap_name == buffer.name) {
      buffer.swap_directory = buffer.place.directory;
      buffer.swap_directory_path = buffer.place.directory_path;
    }
    buffer.source_size = static_cast<int64_t>(identity.size);
    buffer.source_identity = identity;
  }

  TextBlock* block = nullptr;
  Status st = NewBlock(&buffer, &block);
  if (st != kOk) return st;
  block->buffer = &buffer;
  if (buffer.kind == 'f') {
    block->kind = kBlockFileText;
    block->state = kBlockFirst;
  } else {
    block->kind = kBlockVariableText;
    block->state = kBlockFirst | kBlockLast;
  }
  PinBlock(block);
  buffer.first.form = RefForm::kMemory;
  buffer.first.value = SlotIndexOf(block);
  // The first piece is read now so that the text flag is known when the
  // window opens; a variable's text too, or its windows would always count
  // as binary (no lines, hexadecimal display).
  st = LoadBlockText(block);
  UnpinBlock(block);
  return st;
}

namespace {

// The output file made next to the target (or, under /u, in the temporary
// directory), empty, registered for removal.
Status OpenOutput(TextBuffer& buffer) {
  buffer.temp_entry.clear();
  buffer.output_unnamed = false;
  Status st = PlaceWriteTarget(buffer);
  HeldSignals held;  // made and registered as one step
  if (st == kOk && PatchOutputActive()) {
    // A patch changes no directory of the tree: its texts are made in the
    // temporary directory, so that a tree the user cannot write to can
    // still be previewed.
    st = CreateTempFile(PatchTextModelPath(), kPrivateMode, &buffer.output, &buffer.temp_name);
  } else if (st == kOk) {
    // Only in the directory held for the target: nothing renamed since
    // can send the new text elsewhere. Without a name until it is flushed
    // where the host allows: its making holds no directory (see
    // CreateUnnamedFileAt), and a run that ends early leaves nothing.
    bool unsupported = false;
    st = CreateUnnamedFileAt(*buffer.write_place.directory, kPrivateMode, &buffer.output,
                             &unsupported) == kOk
             ? kOk
             : kErrAccess;
    if (st == kOk) {
      buffer.output_unnamed = true;
    } else if (unsupported) {
      st = CreateTempFileAt(*buffer.write_place.directory, kPrivateMode, &buffer.output,
                            &buffer.temp_entry);
      if (st == kOk) buffer.temp_name = buffer.write_place.directory_path + buffer.temp_entry;
    }
  }
  if (st != kOk) {
    buffer.temp_name.clear();
    buffer.temp_entry.clear();
    return kErrAccess;
  }
  if (!buffer.output_unnamed) (void)RegisterCleanupPath(buffer.temp_name);
  buffer.output_size = 0;
  buffer.output_synced = 0;
  buffer.keep_holes = buffer.source.IsOpen() && IsSparseFile(buffer.source);
  buffer.output_page.clear();
  buffer.output_hole = 0;
  return kOk;
}

Status FinishOutputPages(TextBuffer& buffer);
Status FlushStreamGather(TextBuffer& buffer);

// Appends count bytes of `from`, from offset at on, to the output in
// writes of up to 64 KB; *bytes_read (if given) counts what was read, and
// *read_failed is set when `from` could not give them all (a file that
// shrank since).
Status AppendFileToOutput(TextBuffer& buffer, FileHandle& from, int64_t at, int64_t count,
                          int64_t* bytes_read, bool* read_failed) {
  std::vector<uint8_t> chunk(kGatheredWrite);
  while (count > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count, kGatheredWrite));
    size_t got = 0;
    Status st = ReadFileAt(from, at, chunk.data(), want, &got);
    if (bytes_read != nullptr) *bytes_read += static_cast<int64_t>(got);
    if (st != kOk || got != want) {
      *read_failed = true;
      return kErrAccess;
    }
    if (WriteOutput(buffer, chunk.data(), got) != kOk) return kErrAccess;
    at += static_cast<int64_t>(got);
    count -= static_cast<int64_t>(got);
  }
  return kOk;
}

// A streamed text goes elsewhere after all (a save-as name given at the
// write prompt, after its options changed during the run): what was
// streamed is copied into the output made for it, and its file removed.
Status MoveStreamedOutput(TextBuffer& buffer) {
  if (FinishOutputPages(buffer) != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  FileHandle part = std::move(buffer.output);
  const std::string part_name = buffer.temp_name;
  const std::string part_entry = buffer.temp_entry;
  const FilePlace part_place = buffer.write_place;
  const int64_t part_size = buffer.output_size;
  auto remove_part = [&] {
    (void)CloseFile(part);
    if (!part_entry.empty() && part_place.IsHeld()) {
      RemoveTemporaryAt(part_place, part_entry);
    } else if (!part_name.empty()) {
      RemoveTemporary(part_name);
    }
  };
  buffer.temp_name.clear();
  buffer.temp_entry.clear();
  Status st = OpenOutput(buffer);
  bool read_failed = false;
  if (st == kOk) st = AppendFileToOutput(buffer, part, 0, part_size, nullptr, &read_failed);
  remove_part();
  if (st != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  return kOk;
}

}  // namespace

Status BeginWrite(TextBuffer& buffer) {
  // A text that streamed has its output open already, made before the
  // write dialog was asked; whatever the dialog says now decides.
  // The streamed writes in flight first: one that failed leaves no output.
  (void)SettleOutput(buffer);
  const bool streamed = buffer.output.IsOpen();
  buffer.streaming = false;
  // A text that could not be read whole must not replace the file.
  if (buffer.io_error != kOk) {
    if (streamed) DiscardOutput(buffer);
    return kErrAccess;
  }
  PerformOptions w = CallWriteDialog(buffer);
  if ((w & kExecuteWrite) == 0) {
    if (streamed) DiscardOutput(buffer);
    return kOk;
  }
  // Part of the text went to an output that failed: it is not written.
  if (buffer.stream_lost) return kErrAccess;
  if (streamed) {
    if (FlushStreamGather(buffer) != kOk) return kErrAccess;
    if (buffer.save_as_name.empty() && !PatchOutputActive()) return kOk;
    return MoveStreamedOutput(buffer);
  }
  return OpenOutput(buffer);
}

namespace {

constexpr size_t kHolePage = 4096;

bool IsZeroPage(const uint8_t* page) {
  for (size_t i = 0; i < kHolePage; ++i)
    if (page[i] != 0) return false;
  return true;
}

// One page of the output, at a page-aligned offset (or the last, shorter
// one): a whole page of zeros is skipped, anything else written after the
// zeros skipped before it.
Status EmitPage(TextBuffer& buffer, const uint8_t* data, size_t size) {
  if (size == kHolePage && IsZeroPage(data)) {
    buffer.output_hole += static_cast<int64_t>(kHolePage);
    return kOk;
  }
  if (buffer.output_hole > 0 && SkipFileBytes(buffer.output, buffer.output_hole) != kOk)
    return kErrAccess;
  buffer.output_hole = 0;
  return WriteFile(buffer.output, data, size);
}

// Writes size bytes at the end of the output; keeping holes, page by page
// (the output starts at offset 0, so its pages are the file's).
Status AppendOutput(TextBuffer& buffer, const uint8_t* data, size_t size) {
  if (!buffer.keep_holes) return WriteFile(buffer.output, data, size);
  std::vector<uint8_t>& page = buffer.output_page;
  while (size > 0) {
    if (page.empty() && size >= kHolePage) {
      if (EmitPage(buffer, data, kHolePage) != kOk) return kErrAccess;
      data += kHolePage;
      size -= kHolePage;
      continue;
    }
    const size_t take = std::min(size, kHolePage - page.size());
    page.insert(page.end(), data, data + take);
    data += take;
    size -= take;
    if (page.size() == kHolePage) {
      if (EmitPage(buffer, page.data(), page.size()) != kOk) return kErrAccess;
      page.clear();
    }
  }
  return kOk;
}

// The end of a text that keeps holes: its last short page, and the length
// of a file that ends in a hole.
Status FinishOutputPages(TextBuffer& buffer) {
  if (!buffer.keep_holes) return kOk;
  if (!buffer.output_page.empty()) {
    if (EmitPage(buffer, buffer.output_page.data(), buffer.output_page.size()) != kOk)
      return kErrAccess;
    buffer.output_page.clear();
  }
  if (buffer.output_hole > 0 && SetFileLength(buffer.output, buffer.output_size) != kOk)
    return kErrAccess;
  buffer.output_hole = 0;
  return kOk;
}

}  // namespace

namespace {

// The write-back due once the output ends at `end`: everything since the
// last start (from *from on), when that is kWriteBackPiece or more, taken
// as started; 0 while less has gathered.
int64_t TakeWriteBack(TextBuffer& buffer, int64_t end, int64_t* from) {
  if (end - buffer.output_synced < kWriteBackPiece) return 0;
  *from = buffer.output_synced;
  buffer.output_synced = end;
  return end - *from;
}

}  // namespace

Status WriteOutput(TextBuffer& buffer, const void* data, size_t size) {
  if (!buffer.output.IsOpen()) return kErrAccess;
  if (size == 0) return kOk;
  // After the writes in flight, in order.
  if (SettleOutput(buffer) != kOk) return kErrAccess;
  if (AppendOutput(buffer, static_cast<const uint8_t*>(data), size) != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  buffer.output_size += static_cast<int64_t>(size);
  int64_t from = 0;
  if (const int64_t count = TakeWriteBack(buffer, buffer.output_size, &from); count > 0)
    StartWriteBack(buffer.output, from, count);
  return kOk;
}

namespace {

// Copies `count` bytes of the source from `from` to the output: the
// unchanged start of a streamed text, dropped before its output was opened.
Status CopySourceBytes(TextBuffer& buffer, int64_t from, int64_t count) {
  bool read_failed = false;
  const Status st = AppendFileToOutput(buffer, buffer.source, from, count,
                                       &buffer.source_bytes_read, &read_failed);
  // A source that shrank since it was read cannot give the text back.
  if (read_failed) DiscardOutput(buffer);
  return st;
}

// The output of a text that streams: made as the write will make it (the
// write dialog will not ask), then given the unchanged start dropped so far.
Status OpenStreamOutput(TextBuffer& buffer) {
  if (!buffer.save_as_name.empty() || PatchOutputActive() || !buffer.place.IsHeld())
    return kErrAccess;
  if (OpenOutput(buffer) != kOk) return kErrAccess;
  if (CopySourceBytes(buffer, 0, buffer.streamed_source) != kOk) return kErrAccess;
  buffer.streamed_source = 0;
  return kOk;
}

// A stream whose output failed: what it dropped is gone with the output.
void LoseStream(TextBuffer& buffer) {
  buffer.streaming = false;
  buffer.stream_lost = true;
}

// Appends a dropped block's text to the output, in writes of up to 64 KB.
Status GatherStreamed(TextBuffer& buffer, const uint8_t* data, size_t size) {
  std::vector<uint8_t>& gather = buffer.stream_gather;
  if (gather.size() + size > kGatheredWrite && FlushStreamGather(buffer) != kOk)
    return kErrAccess;
  if (gather.capacity() == 0) gather.reserve(kGatheredWrite);
  gather.insert(gather.end(), data, data + size);
  return kOk;
}

// Hands the gathered text to the writer thread, with the write-back start
// that WriteOutput would make after it; the gather gets an empty buffer.
// A failure of this write or of an earlier one discards the output.
Status WriteGatherBehind(TextBuffer& buffer) {
  if (!buffer.output_writer) buffer.output_writer = std::make_unique<WriteBehind>();
  const int64_t size = static_cast<int64_t>(buffer.stream_gather.size());
  int64_t sync_from = 0;
  const int64_t sync_size = TakeWriteBack(buffer, buffer.output_size + size, &sync_from);
  if (SubmitWriteBehind(*buffer.output_writer, buffer.output.fd, buffer.stream_gather, sync_from,
                        sync_size) != kOk) {
    DiscardOutput(buffer);  // the output is gone, its write-back with it
    return kErrAccess;
  }
  buffer.output_size += size;
  return kOk;
}

// Writes the gathered text out (by the writer thread while the text
// streams); a failure loses the stream.
Status FlushStreamGather(TextBuffer& buffer) {
  if (buffer.stream_gather.empty()) return kOk;
  const bool behind = g_output_mode.write_behind && buffer.streaming && !buffer.keep_holes &&
                      buffer.output.IsOpen();
  if (behind ? WriteGatherBehind(buffer) != kOk
             : WriteOutput(buffer, buffer.stream_gather.data(), buffer.stream_gather.size()) !=
                   kOk) {
    LoseStream(buffer);
    return kErrAccess;
  }
  buffer.stream_gather.clear();
  return kOk;
}

}  // namespace

Status StreamFinishedText(TextBuffer& buffer, int32_t keep_from) {
  if (!buffer.streaming) return kOk;
  Status st = kOk;
  for (;;) {
    TextBlock* b = nullptr;
    if (FirstBlock(&buffer, &b) != kOk || b == nullptr) break;
    // An expansion the cursor has left: written out from its large buffer
    // where it holds all its text, else back in small blocks first.
    const bool whole = g_expansion.leave_behind && !IsPinned(b) && ExpansionStandsAlone(b);
    if (HoldsLargeBuffer(b) && !IsPinned(b) && !whole) {
      if (ShrinkBlock(b) != kOk || HoldsLargeBuffer(b)) break;
      continue;
    }
    if (b->IsLast() || b->IsMerged() || IsPinned(b) || (HoldsLargeBuffer(b) && !whole) ||
        b->Has(kBlockUnread))
      break;
    CloseCursorGapIn(b);
    const int64_t end = int64_t{b->start_offset} + b->used;
    if (end > keep_from) break;
    const bool unchanged = b->Has(kBlockInSource) && !b->Has(kBlockDirty) &&
                           b->text_position == buffer.streamed_source;
    if (!buffer.output.IsOpen()) {
      if (unchanged) {
        // Nothing to write yet: the piece is copied from the source if the
        // text turns out to change.
        if (DropFirstBlock(&buffer) != kOk) {
          buffer.streaming = false;
          break;
        }
        buffer.streamed_source = end;
        continue;
      }
      if (!buffer.stream_writes || OpenStreamOutput(buffer) != kOk) {
        // Left to the write at the end, which says why it fails, if it does.
        buffer.streaming = false;
        break;
      }
    }
    if (b->data == nullptr) {
      st = LoadBlockText(b);
      if (st != kOk || b->data == nullptr) {
        buffer.streaming = false;
        break;
      }
    }
    if (GatherStreamed(buffer, b->data, b->used) != kOk) return kErrAccess;
    if (DropFirstBlock(&buffer) != kOk) {
      // The block stays in the text, so its bytes are not written here;
      // the write at the end goes on from it.
      buffer.stream_gather.resize(buffer.stream_gather.size() - b->used);
      buffer.streaming = false;
      break;
    }
  }
  // A stream that ends here leaves the rest to the write at the end.
  if (!buffer.streaming && FlushStreamGather(buffer) != kOk) return kErrAccess;
  if (!buffer.streaming && SettleOutput(buffer) != kOk) return kErrAccess;
  return kOk;
}

Status SettleOutput(TextBuffer& buffer) {
  if (!buffer.output_writer || !WriteBehindActive(*buffer.output_writer)) return kOk;
  if (FinishWriteBehind(*buffer.output_writer) == kOk) return kOk;
  DiscardOutput(buffer);
  LoseStream(buffer);
  return kErrAccess;
}

Status WriteText(TextBuffer& buffer) {
  if (!buffer.output.IsOpen()) return kOk;
  TextWalk walk;
  // The unchanged start of a text that streamed before its output was made.
  if (buffer.streamed_source > 0) {
    if (CopySourceBytes(buffer, 0, buffer.streamed_source) != kOk) return kErrAccess;
    buffer.streamed_source = 0;
  }
  if (FlushStreamGather(buffer) != kOk) return kErrAccess;
  Status st = BeginTextWalk(&buffer, &walk);
  std::vector<uint8_t> gathered;
  gathered.reserve(kGatheredWrite);
  while (st == kOk && !walk.done) {
    std::span<const uint8_t> piece;
    st = NextTextPiece(&walk, &piece);
    if (st != kOk) break;
    if (gathered.size() + piece.size() > kGatheredWrite) {
      st = WriteOutput(buffer, gathered.data(), gathered.size());
      gathered.clear();
      if (st != kOk) break;
    }
    if (piece.size() >= kGatheredWrite) {
      st = WriteOutput(buffer, piece.data(), piece.size());
    } else {
      gathered.insert(gathered.end(), piece.begin(), piece.end());
    }
  }
  if (st == kOk) st = WriteOutput(buffer, gathered.data(), gathered.size());
  if (st == kOk) st = FinishOutputPages(buffer);
  EndTextWalk(&walk);
  if (st == kOk && buffer.io_error != kOk) st = kErrAccess;
  // A source that shrank while it was open ends the text early; writing
  // that text would cut the file.
  if (st == kOk && buffer.source.IsOpen() && buffer.read_position < buffer.source_size)
    st = kErrAccess;
  if (st != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  StartWriteBack(buffer.output, buffer.output_synced,
                 buffer.output_size - buffer.output_synced);
  buffer.output_synced = buffer.output_size;
  return kOk;
}

Status FinishText(TextBuffer& buffer) {
  (void)SettleOutput(buffer);
  CloseSwapFile(&buffer);
  // A streamed output that no write took up is not the text.
  if (buffer.streaming) {
    buffer.streaming = false;
    if (buffer.output.IsOpen()) DiscardOutput(buffer);
  }
  Status st = kOk;
  if (!buffer.temp_name.empty() && PatchOutputActive()) {
    std::string note;
    st = AddTextToPatch(buffer, &note);
    if (st != kOk) ReportWriteFailure(buffer, kErrAccess, note);
  } else if (!buffer.temp_name.empty() || buffer.output_unnamed) {
    std::string note;
    st = PutTextInPlace(buffer, &note);
    if (st != kOk) ReportWriteFailure(buffer, kErrAccess, note);
  }
  // The source stays open until here: it gives the output its attributes
  // and, without hard links, the backup its text.
  (void)CloseFile(buffer.source);
  return st;
}

Status PutTextInPlace(TextBuffer& buffer, std::string* note) {
  note->clear();
  if (!buffer.write_place.IsHeld() || (buffer.temp_entry.empty() && !buffer.output_unnamed)) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  const FilePlace& target = buffer.write_place;
  FileIdentity written;
  Status st = SetOutputAttributes(buffer, target);
  if (st == kOk) st = SyncFile(buffer.output);
  if (st == kOk && buffer.output_unnamed) st = NameOutput(buffer, target);
  if (st == kOk) st = GetOpenFileIdentity(buffer.output.fd, &written);
  Status closed = CloseFile(buffer.output);
  if (st == kOk) st = closed;
  if (st != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }

  // From the check to the rename the file read is locked: a second run
  // that reached it too is refused instead of losing this run's edits, or
  // its own. A file another run holds counts as changed by it.
  bool own_file = buffer.save_as_name.empty();
  if (own_file && buffer.source_identity.known && buffer.source.IsOpen()) {
    bool busy = false;
    if (LockOpenFile(buffer.source, &busy) != kOk) st = busy ? kErrFileNotFound : kErrAccess;
  }
  if (st == kOk && own_file && buffer.source_identity.known)
    st = CheckStillTheFileRead(buffer, target);
  if (st == kErrAccess) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  if (st == kErrFileNotFound) {
    // Another program's changes win; the run's text stays for the user,
    // and is not taken for input later in the run.
    UnregisterCleanupPath(buffer.temp_name);
    *note = ChangedNote(buffer, target, kNoteChanged, kNoteWrittenByThisRun);
    RecordMadeFile(written, buffer.temp_name);
    buffer.temp_name.clear();
    buffer.temp_entry.clear();
    return kErrAccess;
  }

  // The file read is still there (checked above): it becomes the backup.
  if (own_file && g_run.backup_flag && buffer.open_mode == 'w' &&
      buffer.source_identity.known) {
    std::string backup = BackupName(target.name, g_run.backup_extension);
    if (backup.size() > kMaxNameLength) {
      *note = FormatMessage(kNoteBackupTooLong, static_cast<int>(kMaxNameLength));
      DiscardOutput(buffer);
      return kErrAccess;
    }
    FileStatus backup_status;
    if (GetFileStatusAt(*target.directory, backup, &backup_status) == kOk &&
        backup_status.exists && backup_status.is_directory) {
      *note = FormatMessage(kNoteBackupIsDirectory, FileName{target.directory_path + backup});
      DiscardOutput(buffer);
      return kErrAccess;
    }
    st = ReplaceWithBackup(buffer, target, backup, note);
  } else if (RenameFileAt(*target.directory, buffer.temp_entry, target.name) != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  } else {
    // rename replaces the old file in one step: there is no moment without it.
    OutputTakesItsName(buffer);
  }
  FileIdentity now;
  if (GetFileIdentityAt(*target.directory, target.name, &now) == kOk &&
      now.device == written.device && now.inode == written.inode) {
    // The text is in place (whatever became of the backup): the new file,
    // and the one it replaced, are this run's now, under the name the file
    // was reached by (a link followed to it names the link, not its target).
    ReachedFile first;
    std::string path = target.Path();
    if (own_file) path = FindReachedFile(buffer.source_identity, &first) ? first.path : buffer.name;
    if (own_file) RecordReachedFile(buffer.source_identity, path, true);
    RecordMadeFile(written, path);
  }
  return st;
}

}  // namespace vdx
