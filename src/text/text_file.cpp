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

#include <span>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "host/file_system.h"
#include "host/process.h"
#include "language/message_queue.h"
#include "text/patch_output.h"
#include "text/swap_file.h"
#include "text/temp_name.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"

namespace vdx {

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

std::string_view LastComponent(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path that is really replaced: a symbolic link is edited in place of
// its target, so the link itself stays.
// A name whose kind cannot be learned is not written: taking a link for a
// file would replace the link instead of its target.
Status ResolveTarget(const std::string& name, std::string* target) {
  *target = name;
  FileStatus status;
  if (GetFileStatus(name, &status) != kOk) return kErrAccess;
  if (status.exists && status.is_symlink && ResolveLink(name, target) != kOk)
    return kErrAccess;
  return kOk;
}

// Removes a temporary file of the run; one that cannot be removed now
// stays registered, so the end of the run (or a signal) tries again.
void RemoveTemporary(const std::string& name) {
  if (RemoveFile(name) == kOk) UnregisterCleanupPath(name);
}

void DiscardOutput(TextBuffer& buffer) {
  (void)CloseFile(buffer.output);
  if (!buffer.temp_name.empty()) {
    RemoveTemporary(buffer.temp_name);
    buffer.temp_name.clear();
  }
}

bool Exists(const std::string& path, FileStatus* status) {
  return GetFileStatus(path, status) == kOk && status->exists;
}

// Owner, bits and extended attributes for the output, from the file it
// replaces: the source that was read, another file a save-as replaces, or
// for a new file the bits the user's files usually get.
Status SetOutputAttributes(TextBuffer& buffer, const std::string& target) {
  if (!buffer.save_as_name.empty() || !buffer.source.IsOpen()) {
    FileStatus status;
    if (GetFileStatus(target, &status) != kOk) return kErrAccess;
    if (status.exists) return CopyPermissions(FileHandle(), target, buffer.output);
  }
  if (buffer.source.IsOpen()) return CopyPermissions(buffer.source, "", buffer.output);
  return SetFileMode(buffer.output, DefaultFileMode());
}

// Whether the file at target is still the one the buffer read: kOk, or
// kErrFileNotFound when it is not (changed, replaced or removed), or
// kErrAccess when that cannot be learned.
Status CheckStillTheFileRead(const TextBuffer& buffer, const std::string& target) {
  FileIdentity now;
  Status st = GetFileIdentity(target, &now);
  if (st == kErrFileNotFound) return kErrFileNotFound;
  if (st != kOk) return kErrAccess;
  return now == buffer.source_identity ? kOk : kErrFileNotFound;
}

// A copy of the source under a temporary name next to target, for file
// systems without hard links.
Status CopySourceToTempName(TextBuffer& buffer, const std::string& target,
                            std::string* name) {
  FileHandle copy;
  if (CreateTempFile(target, kPrivateMode, &copy, name) != kOk) return kErrAccess;
  (void)RegisterCleanupPath(*name);
  Status st = kOk;
  std::vector<uint8_t> chunk(1 << 16);
  for (int64_t at = 0; st == kOk;) {
    size_t got = 0;
    st = ReadFileAt(buffer.source, at, chunk.data(), chunk.size(), &got);
    if (st == kOk && got > 0) st = WriteFile(copy, chunk.data(), got);
    if (got < chunk.size()) break;
    at += static_cast<int64_t>(got);
  }
  if (st == kOk) st = CopyPermissions(buffer.source, "", copy);
  if (st == kOk) st = SyncFile(copy);
  Status closed = CloseFile(copy);
  if (st == kOk) st = closed;
  if (st != kOk) {
    RemoveTemporary(*name);
    return kErrAccess;
  }
  return kOk;
}

// Replaces target by the output and the backup by the old file, in that
// order, so the previous backup stays until the new text is in place.
Status ReplaceWithBackup(TextBuffer& buffer, const std::string& target,
                         const std::string& backup, std::string* note) {
  std::string old_file;  // a second name of the previous file
  if (LinkUnderTempName(target, target, &old_file) == kOk) {
    (void)RegisterCleanupPath(old_file);
  } else if (CopySourceToTempName(buffer, target, &old_file) != kOk) {
    *note = FormatMessage(kNoteNoBackup, FileName{backup});
    DiscardOutput(buffer);
    return kErrAccess;
  }
  if (RenameFile(buffer.temp_name, target) != kOk) {
    RemoveTemporary(old_file);
    DiscardOutput(buffer);
    return kErrAccess;
  }
  UnregisterCleanupPath(buffer.temp_name);
  buffer.temp_name.clear();
  if (RenameFile(old_file, backup) != kOk) {
    // Without the backup the user asked for, the file goes back to what it
    // was; should even that fail, the new text stays and the old one goes.
    if (RenameFile(old_file, target) == kOk) {
      UnregisterCleanupPath(old_file);
      *note = FormatMessage(kNoteNoBackup, FileName{backup});
    } else {
      RemoveTemporary(old_file);
      *note = FormatMessage(kNoteNoBackupWritten, FileName{backup});
    }
    return kErrAccess;
  }
  UnregisterCleanupPath(old_file);
  return kOk;
}

// /u: the complete text becomes a patch entry in place of the write; the
// file stays as it is. As a write would, it names the file a link leads
// to, and it refuses a text made from a file that has changed since.
Status AddTextToPatch(TextBuffer& buffer, std::string* note) {
  note->clear();
  std::string target;
  Status st = CloseFile(buffer.output);
  if (st == kOk) st = ResolveTarget(WriteTargetName(buffer), &target);
  if (st == kOk && buffer.save_as_name.empty() && buffer.source_identity.known) {
    st = CheckStillTheFileRead(buffer, target);
    if (st == kErrFileNotFound) {
      *note = kNoteChangedNoEntry;
      st = kErrAccess;
    }
  }
  if (st == kOk) st = AddPatchEntry(target, buffer.temp_name, buffer.text_flag == 0, note);
  DiscardOutput(buffer);
  return st == kOk ? kOk : kErrAccess;
}

}  // namespace

void ReportWriteFailure(const TextBuffer& buffer, Status status, const std::string& note) {
  ClearLine();
  uint8_t old_log = SetLogSwitch(1);
  (void)PrintErrorMessage(status, FileName{WriteTargetName(buffer)});
  if (!note.empty()) {
    MirrorErrorText(note);
    (void)PrintNamingText(note);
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
    Status st = OpenRegularFile(buffer.name, &buffer.source, &identity);
    if (st == kOk && identity.size > kMaxTextFileSize) {
      (void)CloseFile(buffer.source);
      st = kErrFileSize;
    }
    if (st != kOk) {
      (void)QueueMessage(st, buffer.name, "");
      return st;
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

Status BeginWrite(TextBuffer& buffer) {
  // A text that could not be read whole must not replace the file.
  if (buffer.io_error != kOk) return kErrAccess;
  PerformOptions w = CallWriteDialog(buffer);
  if ((w & kExecuteWrite) == 0) return kOk;

  std::string target;
  Status st = ResolveTarget(WriteTargetName(buffer), &target);
  // A patch changes no directory of the tree: its texts are made in the
  // temporary directory, so that a tree the user cannot write to can still
  // be previewed.
  if (st == kOk && PatchOutputActive()) target = PatchTextModelPath();
  if (st == kOk) st = CreateTempFile(target, kPrivateMode, &buffer.output, &buffer.temp_name);
  if (st != kOk) {
    buffer.temp_name.clear();
    return kErrAccess;
  }
  (void)RegisterCleanupPath(buffer.temp_name);
  buffer.output_size = 0;
  buffer.output_synced = 0;
  return kOk;
}

Status WriteOutput(TextBuffer& buffer, const void* data, size_t size) {
  if (!buffer.output.IsOpen()) return kErrAccess;
  if (size == 0) return kOk;
  if (WriteFile(buffer.output, data, size) != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  buffer.output_size += static_cast<int64_t>(size);
  if (buffer.output_size - buffer.output_synced >= kWriteBackPiece) {
    StartWriteBack(buffer.output, buffer.output_synced,
                   buffer.output_size - buffer.output_synced);
    buffer.output_synced = buffer.output_size;
  }
  return kOk;
}

Status WriteText(TextBuffer& buffer) {
  if (!buffer.output.IsOpen()) return kOk;
  TextWalk walk;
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
  CloseSwapFile(&buffer);
  Status st = kOk;
  if (!buffer.temp_name.empty() && PatchOutputActive()) {
    std::string note;
    st = AddTextToPatch(buffer, &note);
    if (st != kOk) ReportWriteFailure(buffer, kErrAccess, note);
  } else if (!buffer.temp_name.empty()) {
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
  std::string target;
  Status st = ResolveTarget(WriteTargetName(buffer), &target);
  if (st == kOk) st = SetOutputAttributes(buffer, target);
  if (st == kOk) st = SyncFile(buffer.output);
  Status closed = CloseFile(buffer.output);
  if (st == kOk) st = closed;
  if (st != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }

  bool own_file = buffer.save_as_name.empty();
  if (own_file && buffer.source_identity.known) st = CheckStillTheFileRead(buffer, target);
  if (st == kErrAccess) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  if (st == kErrFileNotFound) {
    // Another program's changes win; the run's text stays for the user.
    UnregisterCleanupPath(buffer.temp_name);
    *note = FormatMessage(kNoteChanged, FileName{buffer.temp_name});
    buffer.temp_name.clear();
    return kErrAccess;
  }

  // The file read is still there (checked above): it becomes the backup.
  if (own_file && g_run.backup_flag && buffer.open_mode == 'w' &&
      buffer.source_identity.known) {
    std::string backup = BackupName(target, g_run.backup_extension);
    if (LastComponent(backup).size() > kMaxNameLength) {
      *note = FormatMessage(kNoteBackupTooLong, static_cast<int>(kMaxNameLength));
      DiscardOutput(buffer);
      return kErrAccess;
    }
    FileStatus backup_status;
    if (Exists(backup, &backup_status) && backup_status.is_directory) {
      *note = FormatMessage(kNoteBackupIsDirectory, FileName{backup});
      DiscardOutput(buffer);
      return kErrAccess;
    }
    return ReplaceWithBackup(buffer, target, backup, note);
  }

  // rename replaces the old file in one step: there is no moment without it.
  if (RenameFile(buffer.temp_name, target) != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  UnregisterCleanupPath(buffer.temp_name);
  buffer.temp_name.clear();
  return kOk;
}

}  // namespace vdx
