// Opening the log and patch files through a held descriptor of their
// directory: what the name is, looked up there without following a link,
// is checked before anything is opened (so no FIFO is waited for and no
// device opened), and the open checks again on what it opened, so a link,
// FIFO or device put there meanwhile is refused too. Called by the console
// and the patch output; uses host/directory_handle.
#include "host/run_output_file.h"

#include <cerrno>
#include <cstring>

namespace vdx {

namespace {

// Refuses with reason, leaving *out without a file; errno still tells
// why a call failed.
Status Refuse(OutputRefusal reason, RunOutputFile* out) {
  if (reason == OutputRefusal::kCannotOpen) out->error_text = std::strerror(errno);
  out->file = FileHandle();
  out->created = false;
  out->refusal = reason;
  return kHostAccess;
}

// What is at the name now, when it is no regular file.
OutputRefusal RefusalOf(const FileStatus& status) {
  if (!status.exists || status.is_regular) return OutputRefusal::kNone;
  if (status.is_symlink) return OutputRefusal::kSymbolicLink;
  if (status.is_directory) return OutputRefusal::kDirectory;
  return OutputRefusal::kSpecial;
}

}  // namespace

Status OpenRunOutputFile(std::string_view path, bool truncate, RunOutputFile* out) {
  *out = RunOutputFile{};
  std::string host;
  if (MapHostPath(path, &host) != kHostOk) {
    errno = ENOENT;  // another drive, or a NUL in the name
    return Refuse(OutputRefusal::kCannotOpen, out);
  }
  const size_t slash = host.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  out->name = slash == std::string::npos ? host : host.substr(slash + 1);
  if (out->name.empty() || out->name == "." || out->name == "..") {
    // "dir/", ".": a directory when it is one.
    if (OpenDirectoryAsTyped(host, &out->directory) == kHostOk)
      return Refuse(OutputRefusal::kDirectory, out);
    return Refuse(OutputRefusal::kCannotOpen, out);
  }
  if (out->name.size() > kMaxNameLength) {
    errno = ENAMETOOLONG;
    return Refuse(OutputRefusal::kCannotOpen, out);
  }
  if (OpenDirectoryAsTyped(directory, &out->directory) != kHostOk)
    return Refuse(OutputRefusal::kCannotOpen, out);

  FileStatus status;
  if (GetFileStatusAt(out->directory, out->name, &status) != kHostOk)
    return Refuse(OutputRefusal::kCannotOpen, out);
  OutputRefusal found = RefusalOf(status);
  if (found != OutputRefusal::kNone) return Refuse(found, out);
  if (OpenRegularFileForWritingAt(out->directory, out->name, truncate, &out->file,
                                  &out->created) != kHostOk) {
    // Refused on what was opened: say what the name holds now.
    const int error = errno;
    FileStatus now;
    found = GetFileStatusAt(out->directory, out->name, &now) == kHostOk ? RefusalOf(now)
                                                                       : OutputRefusal::kNone;
    errno = error;
    return Refuse(found != OutputRefusal::kNone ? found : OutputRefusal::kCannotOpen, out);
  }
  return kHostOk;
}

void RemoveRunOutputFile(RunOutputFile& out) {
  if (out.directory.IsOpen() && !out.name.empty()) (void)RemoveFileAt(out.directory, out.name);
}

std::string OutputRefusalText(const RunOutputFile& out) {
  const char* what = nullptr;
  switch (out.refusal) {
    case OutputRefusal::kNone: return {};
    case OutputRefusal::kDirectory: what = "it is a directory"; break;
    case OutputRefusal::kSymbolicLink: what = "it is a symbolic link"; break;
    case OutputRefusal::kSpecial: what = "it is a FIFO, a device or a socket"; break;
    case OutputRefusal::kCannotOpen: return "  " + out.error_text + "\n";
  }
  return std::string("  ") + what + ", not a regular file; nothing is written to it\n";
}

std::string LastSystemErrorText() { return std::strerror(errno); }

}  // namespace vdx
