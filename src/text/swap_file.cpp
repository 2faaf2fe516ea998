// A buffer's swap file: created on the first spill next to the edited file,
// exclusively and readable by the user only, registered for removal if the
// process is ended by a signal, deleted when the buffer closes. Used by the
// text buffer; uses the kept records, the swap cache, host files and
// process clean-up, console messages.
#include "text/swap_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/exit_status.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "host/process.h"
#include "text/file_place.h"
#include "text/temp_name.h"
#include "text/text_block.h"

namespace vdx {

// Invariants:
//  1. The swap file exists exactly while swap_created is set; swap_name is
//     then its name, registered for removal if a signal ends the run.
//  2. An image keeps its offset while anything refers to it: kImageSize
//     bytes for a record, kTextImageSize for a text, each starting on a
//     kSwapUnit boundary. A released image is on its kind's free list and
//     the next new image of that kind reuses it; only when the list is
//     empty is an image appended, at the kind's fill within its extent.
//  4. The file is a row of extents of kSwapExtent bytes up to swap_size,
//     each holding images of one kind; [record_fill, record_end) and
//     [text_fill, text_end) are the free ends of the current ones.
//  3. Offsets (in units) stay below kSourceRecordTag (2^30); a swap file
//     that would pass 8 GiB is full. Offsets from the tag up name records
//     kept in memory (text/source_record.h): reading them and rewriting
//     their links never touches the file.

namespace {

constexpr uint32_t kSwapMode = 0600;

// Every swap file that exists, in the order they were made. Never
// destroyed: buffers that are static objects leave it at exit.
std::vector<SwapFile*>& g_created_swap_files = *new std::vector<SwapFile*>;

// The program cannot go on without somewhere to page to: the run ends with
// exit status 1, after removing every swap file of the run (also those the
// signal clean-up table had no room for) and its registered temporaries.
// The report names the swap file and the edited file that needed it.
[[noreturn]] void FailSwapCreation(const std::string& name, const SwapFile& file) {
  ClearLine();
  (void)PrintErrorMessage(kErrAccess, FileName{name});
  PrintFailureReason();
  if (!file.name.empty())
    (void)PrintErrorText("  the swap file for %s could not be created; the run ends\n",
                         FileName{ShownFileName(file.name)});
  const std::vector<SwapFile*> created = g_created_swap_files;
  for (SwapFile* other : created) CloseSwapFile(other);
  RemoveCleanupPaths();
  std::exit(kExitNoSwapFile);
}

void CreateSwapFile(SwapFile* file) {
  std::string name;
  HeldSignals held;  // made and registered as one step
  file->swap_entry.clear();
  if (file->swap_directory) {
    // Beside the file, in the directory held for it.
    if (CreateTempFileAt(*file->swap_directory, kSwapMode, &file->swap, &file->swap_entry) !=
        kOk)
      FailSwapCreation(TempNameCandidate(file->swap_name), *file);
    name = file->swap_directory_path + file->swap_entry;
  } else if (CreateTempFile(file->swap_name, kSwapMode, &file->swap, &name) != kOk) {
    FailSwapCreation(TempNameCandidate(file->swap_name), *file);
  }
  // Not input of this run, should the walk come upon it.
  FileIdentity identity;
  if (GetOpenFileIdentity(file->swap.fd, &identity) == kOk) RecordMadeFile(identity, name);
  file->swap_name = name;
  file->swap_created = true;
  file->swap_size = 0;
  file->record_fill = file->record_end = 0;
  file->text_fill = file->text_end = 0;
  DropSwapPages(file->swap_cache);
  g_created_swap_files.push_back(file);
  (void)RegisterCleanupPath(name);
}

void ForgetSwapFile(SwapFile* file) {
  auto at = std::find(g_created_swap_files.begin(), g_created_swap_files.end(), file);
  if (at != g_created_swap_files.end()) g_created_swap_files.erase(at);
}

}  // namespace

SwapFile::~SwapFile() { ForgetSwapFile(this); }

static_assert(kImageSize % kSwapUnit == 0 && kTextImageSize % kSwapUnit == 0);
static_assert(kSwapExtent % kSwapUnit == 0 && kSwapExtent >= static_cast<int64_t>(kTextImageSize));

Status SwapWrite(const void* data, size_t size, SwapFile* file,
                 int32_t* offset, SwapImage kind) {
  if (IsSourceRecordOffset(*offset)) {
    if (kind == SwapImage::kRecord && size == static_cast<size_t>(kImageLinkBytes) &&
        WriteSourceRecordLinks(file, *offset, static_cast<const uint8_t*>(data))) {
      return kOk;
    }
    RecordTextError(file, TextFault::kSwapWrite);
    return kErrAccess;
  }
  if (file->swap_failed) return kErrAccess;
  if (!file->swap_created) CreateSwapFile(file);
  std::vector<int32_t>& free_list =
      kind == SwapImage::kRecord ? file->free_record_images : file->free_text_images;
  const int64_t image_size = kind == SwapImage::kRecord ? kImageSize : kTextImageSize;
  int32_t at = *offset;
  bool appended = false;
  if (at < 0 && !free_list.empty()) {
    at = free_list.back();
    free_list.pop_back();
  } else if (at < 0) {
    int64_t& fill = kind == SwapImage::kRecord ? file->record_fill : file->text_fill;
    int64_t& end = kind == SwapImage::kRecord ? file->record_end : file->text_end;
    if (fill + image_size > end) {
      // The kind's extent is full (or there is none yet): a new one.
      if ((file->swap_size + kSwapExtent) / kSwapUnit >= kSourceRecordTag) {
        file->swap_failed = true;
        RecordTextError(file, TextFault::kSwapWrite);
        return kErrAccess;
      }
      fill = file->swap_size;
      end = file->swap_size + kSwapExtent;
      file->swap_size = end;
    }
    at = static_cast<int32_t>(fill / kSwapUnit);
    appended = true;
  }
  if (WriteSwapBytes(file->swap_cache, file->swap, file, static_cast<int64_t>(at) * kSwapUnit, data, size) != kOk) {
    // A reused image stays free: nothing refers to it.
    if (*offset < 0 && !appended) free_list.push_back(at);
    file->swap_failed = true;
    RecordTextError(file, TextFault::kSwapWrite);
    return kErrAccess;
  }
  if (appended) (kind == SwapImage::kRecord ? file->record_fill : file->text_fill) += image_size;
  *offset = at;
  return kOk;
}

Status SwapRead(void* data, size_t size, SwapFile* file, int32_t offset) {
  if (IsSourceRecordOffset(offset)) {
    if (ReadSourceRecord(file, offset, static_cast<uint8_t*>(data), size)) return kOk;
    RecordTextError(file, TextFault::kSwapRead);
    return kErrAccess;
  }
  if (!file->swap_created || offset < 0 ||
      static_cast<int64_t>(offset) * kSwapUnit + static_cast<int64_t>(size) > file->swap_size ||
      ReadSwapBytes(file->swap_cache, file->swap, file, static_cast<int64_t>(offset) * kSwapUnit, data, size) != kOk) {
    file->swap_failed = true;
    RecordTextError(file, TextFault::kSwapRead);
    return kErrAccess;
  }
  return kOk;
}

void ReleaseSwapImage(SwapFile* file, int32_t offset, SwapImage kind) {
  if (IsSourceRecordOffset(offset)) {
    ReleaseSourceRecord(file, offset);
    return;
  }
  if (offset < 0 || !file->swap_created) return;
  (kind == SwapImage::kRecord ? file->free_record_images : file->free_text_images)
      .push_back(offset);
}

void CloseSwapFile(SwapFile* file) {
  ClearSourceRecords(file);
  if (!file->swap_created) return;
  (void)CloseFile(file->swap);
  if (file->swap_directory && !file->swap_entry.empty()) {
    (void)RemoveFileAt(*file->swap_directory, file->swap_entry);
  } else {
    (void)RemoveFile(file->swap_name);
  }
  UnregisterCleanupPath(file->swap_name);
  ForgetSwapFile(file);
  file->swap_created = false;
  file->swap_size = 0;
  file->record_fill = file->record_end = 0;
  file->text_fill = file->text_end = 0;
  DropSwapPages(file->swap_cache);
  file->free_record_images.clear();
  file->free_text_images.clear();
}

}  // namespace vdx
