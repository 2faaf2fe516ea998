// Loading and writing file texts. OpenText opens a buffer's source and
// reads its first block; BeginWrite, WriteText and FinishText write a
// changed text to a temporary file next to the target, flush it to disk and
// only then rename it into place, after the backup. Called by the window
// code; uses the text buffer's blocks and walk, temp names, the message
// queue, the write-dialog hook and host files.
//
// The file on disk is never worse off than before: until FinishText's
// final rename it is untouched, and any failed write, flush or close
// removes the temporary file instead of renaming it.
#include "text/text_file.h"

#include <span>

#include "console/run_state.h"
#include "host/file_system.h"
#include "host/process.h"
#include "language/message_queue.h"
#include "text/patch_output.h"
#include "text/swap_file.h"
#include "text/temp_name.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {

namespace {

// Mode of a temporary file while it is written; it receives the bits of
// the file it replaces before it is renamed into place.
constexpr uint32_t kPrivateMode = 0600;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameNameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] + 32) : a[i];
    char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The path that is really replaced: a symbolic link is edited in place of
// its target, so the link itself stays.
std::string ResolvedTarget(const std::string& name) {
  FileStatus status;
  if (GetFileStatus(name, &status) == kOk && status.exists && status.is_symlink) {
    std::string target;
    if (ResolveLink(name, &target) == kOk) return target;
  }
  return name;
}

void DiscardOutput(TextBuffer& buffer) {
  (void)CloseFile(buffer.output);
  if (!buffer.temp_name.empty()) {
    (void)RemoveFile(buffer.temp_name);
    UnregisterCleanupPath(buffer.temp_name);
    buffer.temp_name.clear();
  }
}

bool Exists(const std::string& path, FileStatus* status) {
  return GetFileStatus(path, status) == kOk && status->exists;
}

}  // namespace

std::string BackupName(std::string_view name, std::string_view extension) {
  size_t name_start = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (IsSeparator(name[i]) || (i == 1 && name[i] == ':')) name_start = i + 1;
  // A leading dot belongs to the name (".profile"), not to an extension.
  size_t dot = name.rfind('.');
  size_t base_end = (dot != std::string_view::npos && dot > name_start) ? dot : name.size();
  std::string backup(name.substr(0, base_end));
  // The extension "." is an empty extension: the bare base name.
  if (extension != ".") backup.append(extension);
  return backup;
}

const std::string& WriteTargetName(const TextBuffer& buffer) {
  return buffer.save_as_name.empty() ? buffer.name : buffer.save_as_name;
}

Status OpenText(TextBuffer& buffer) {
  if (buffer.kind == 'f' && buffer.open_mode != 'n') {
    FileStatus status;
    Status st = GetFileStatus(buffer.name, &status);
    if (st == kOk && !status.exists) st = kErrFileNotFound;
    // Only regular files: a FIFO would block the open, a device never ends.
    if (st == kOk && !status.is_regular) st = kErrAccess;
    if (st == kOk && status.size > kMaxTextFileSize) st = kErrFileSize;
    if (st == kOk) st = OpenFileForReading(buffer.name, &buffer.source);
    if (st != kOk) {
      (void)QueueMessage(st, buffer.name, "");
      return st;
    }
    buffer.source_size = static_cast<int64_t>(status.size);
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

  std::string target = ResolvedTarget(WriteTargetName(buffer));
  FileStatus status;
  uint32_t mode = kPrivateMode;
  if (!Exists(target, &status)) {
    // A new file: the bits the user's files usually get.
    mode = DefaultFileMode();
  }
  Status st = CreateTempFile(target, mode, &buffer.output, &buffer.temp_name);
  if (st != kOk) {
    buffer.temp_name.clear();
    return kErrAccess;
  }
  (void)RegisterCleanupPath(buffer.temp_name);
  return kOk;
}

Status WriteOutput(TextBuffer& buffer, const void* data, size_t size) {
  if (!buffer.output.IsOpen()) return kErrAccess;
  if (size == 0) return kOk;
  if (WriteFile(buffer.output, data, size) != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }
  return kOk;
}

Status WriteText() {
  Window* w = SearchWindow();
  if (w == nullptr || w->buffer == nullptr) return kErrNoSearchWindow;
  TextBuffer& buffer = *w->buffer;
  if (!buffer.output.IsOpen()) return kOk;
  TextWalk walk;
  Status st = BeginTextWalk(&buffer, &walk);
  while (st == kOk && !walk.done) {
    std::span<const uint8_t> piece;
    st = NextTextPiece(&walk, &piece);
    if (st == kOk) st = WriteOutput(buffer, piece.data(), piece.size());
  }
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
  return kOk;
}

Status FinishText(TextBuffer& buffer) {
  (void)CloseFile(buffer.source);
  CloseSwapFile(&buffer);
  if (buffer.temp_name.empty()) return kOk;

  if (PatchOutputActive()) {
    // /u: the complete text becomes a patch entry; the file stays as it is.
    Status st = CloseFile(buffer.output);
    if (st == kOk)
      st = AddPatchEntry(WriteTargetName(buffer), buffer.temp_name, buffer.text_flag == 0);
    DiscardOutput(buffer);
    return st;
  }

  Status st = SyncFile(buffer.output);
  Status closed = CloseFile(buffer.output);
  if (st == kOk) st = closed;
  if (st != kOk) {
    DiscardOutput(buffer);
    return kErrAccess;
  }

  std::string target = ResolvedTarget(WriteTargetName(buffer));
  FileStatus status;
  bool target_exists = Exists(target, &status);
  if (target_exists) {
    (void)CopyPermissions(target, buffer.temp_name);
  } else if (!buffer.save_as_name.empty() && !buffer.name.empty()) {
    // Saved under a new name: the bits of the file it was read from.
    (void)CopyPermissions(ResolvedTarget(buffer.name), buffer.temp_name);
  }

  if (buffer.save_as_name.empty() && g_run.backup_flag && buffer.open_mode == 'w' &&
      target_exists) {
    std::string backup = BackupName(target, g_run.backup_extension);
    // A file that already has the backup extension is its own backup name:
    // it is simply replaced. Names are compared with case folded, so that on
    // a file system that ignores case the file itself is never deleted as
    // its "old backup".
    if (!SameNameFolded(backup, target)) {
      FileStatus backup_status;
      if (Exists(backup, &backup_status) && backup_status.is_directory) {
        DiscardOutput(buffer);
        return kErrAccess;
      }
      (void)RemoveFile(backup);
      if (LinkFile(target, backup) == kOk) {
        // The old file has its second name: replacing the file in one step
        // leaves no moment without it.
        if (RenameFile(buffer.temp_name, target) != kOk) {
          DiscardOutput(buffer);
          return kErrAccess;
        }
      } else {
        if (RenameFile(target, backup) != kOk) {
          // Without the backup the user asked for, the file is kept as it was.
          DiscardOutput(buffer);
          return kErrAccess;
        }
        if (RenameFile(buffer.temp_name, target) != kOk) {
          (void)RenameFile(backup, target);
          DiscardOutput(buffer);
          return kErrAccess;
        }
      }
      UnregisterCleanupPath(buffer.temp_name);
      buffer.temp_name.clear();
      return kOk;
    }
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
