// The fields of a POSIX status record for the host's records, and errno
// as a Status. Used by the host's file services.
#include "host/stat_fields.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vdx {

namespace {

// The error of the last failed file call, for the reason a report gives.
int g_last_error = 0;

}  // namespace

void NoteHostError(int error) { g_last_error = error; }

std::string LastHostErrorText() {
  // Zero stands for no error kept, so the text is empty rather than strerror's wording for 0.
  if (g_last_error == 0) return {};
  return std::strerror(g_last_error);
}

void ClearLastHostError() { g_last_error = 0; }

Status StatusFromErrno(int error) {
  // These two leave the kept error as it was; ENAMETOOLONG and ELOOP replace it, though they give
  // the same Status.
  if (error != ENOENT && error != ENOTDIR) NoteHostError(error);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kHostFileNotFound;
    default:
      // Everything else lands here, EACCES and EIO alike, and even 0, which also empties the kept
      // error.
      return kHostAccess;
  }
}

void FillStatus(const struct stat& st, std::string_view name, FileStatus* out) {
  out->exists = true;
  // Both flags are false for a device, pipe or socket.
  out->is_directory = S_ISDIR(st.st_mode);
  out->is_regular = S_ISREG(st.st_mode);
  // st_size is signed: a negative value cast directly would become a huge size.
  out->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // Drops the file type bits: 0100644 becomes 0644.
  out->mode = static_cast<uint32_t>(st.st_mode & 07777);
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->owner = static_cast<uint32_t>(st.st_uid);
  // Reads the flags and mode set above, so it must come after them.
  out->attributes = ComputeAttributes(name, out->is_directory, out->is_regular,
                                      out->mode);
}

void FillIdentity(const struct stat& st, FileIdentity* out) {
  out->known = true;
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
#ifdef __APPLE__
  out->modified_seconds = static_cast<int64_t>(st.st_mtimespec.tv_sec);
  out->modified_nanoseconds = static_cast<int64_t>(st.st_mtimespec.tv_nsec);
  // ctime is the last change of the inode, such as a chmod or rename, not the creation time.
  out->changed_seconds = static_cast<int64_t>(st.st_ctimespec.tv_sec);
  out->changed_nanoseconds = static_cast<int64_t>(st.st_ctimespec.tv_nsec);
#else
  out->modified_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  out->modified_nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  out->changed_seconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  out->changed_nanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
#endif
}

}  // namespace vdx
