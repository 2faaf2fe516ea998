// The fields of a POSIX status record as the host's FileStatus and
// FileIdentity carry them, and errno as a Status. Shared by the host's file
// services (file_system.cpp, directory_handle.cpp) only.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "host/file_system.h"

namespace vdx {

// Keeps error as the last failed call's (LastHostErrorText).
void NoteHostError(int error);
// The Status of error, which is kept as NoteHostError keeps it.
Status StatusFromErrno(int error);
void FillStatus(const struct stat& st, std::string_view name, FileStatus* out);
void FillIdentity(const struct stat& st, FileIdentity* out);

}  // namespace vdx
