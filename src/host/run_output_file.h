// The files a run writes about itself, the log (/l:) and the patch (/u:):
// opened relative to a held descriptor of their directory, never through
// a symbolic link, and never a FIFO, device or socket, checked on what was
// opened. Used by the console (log) and the patch output; uses the host's
// held directories.
#pragma once

#include <string>
#include <string_view>

#include "host/directory_handle.h"
#include "host/file_system.h"
#include "host/host_status.h"

namespace vdx {

// Why a name was refused as a log or patch file.
enum class OutputRefusal {
  kNone,
  kDirectory,
  kSymbolicLink,
  kSpecial,     // a FIFO, device or socket
  kCannotOpen,  // the directory or the file could not be opened or created
};

struct RunOutputFile {
  DirectoryHandle directory;  // the directory the name is in, resolved once
  std::string name;      // the last component, looked up in directory only
  FileHandle file;       // open for writing on a regular file
  bool created = false;  // the file did not exist before
  OutputRefusal refusal = OutputRefusal::kNone;  // why it was refused
  std::string error_text;  // the system's reason, for kCannotOpen
};

// Opens path for writing: its directory part as typed (links included),
// then the last component in it with O_NOFOLLOW and O_NONBLOCK, created
// when missing. Whatever is at the name that is not a regular file is
// refused (kHostAccess, out->refusal) before a byte is written, and
// opening never waits (a FIFO without a reader, a device). With truncate,
// an existing file is emptied once it is known to be a regular file.
[[nodiscard]] Status OpenRunOutputFile(std::string_view path, bool truncate,
                                       RunOutputFile* out);

// Removes the file by its name in its directory (a patch file this run
// created and then abandoned).
void RemoveRunOutputFile(RunOutputFile& out);

// The second line of a refusal: what was found and that nothing was
// written to it, or the system's reason. Empty when nothing was refused.
std::string OutputRefusalText(const RunOutputFile& out);

// The system's text for the error of the last failed call (strerror of
// errno): read it at once, before another call can change it.
std::string LastSystemErrorText();

}  // namespace vdx
