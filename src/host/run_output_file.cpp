// Opening the log and patch files through a descriptor of their directory:
// the name is looked up there without following a link, what it names is
// checked before it is opened and again, with fstat, on what was opened,
// so a link, FIFO or device put there meanwhile is refused too. Called by
// the console and the patch output; each call through the fault seam.
#include "host/run_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/fault_injection.h"

namespace vdx {

namespace {

#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no read right needed
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
constexpr int kFileFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

OutputRefusal RefusalOf(mode_t mode) {
  if (S_ISREG(mode)) return OutputRefusal::kNone;
  if (S_ISDIR(mode)) return OutputRefusal::kDirectory;
  if (S_ISLNK(mode)) return OutputRefusal::kSymbolicLink;
  if (S_ISFIFO(mode)) return OutputRefusal::kFifo;
  if (S_ISSOCK(mode)) return OutputRefusal::kSocket;
  return OutputRefusal::kDevice;
}

OutputRefusal RefusalOfOpenError(int error) {
  switch (error) {
    case ELOOP: return OutputRefusal::kSymbolicLink;  // O_NOFOLLOW met a link
    case ENXIO: return OutputRefusal::kFifo;          // a FIFO nobody reads
    case EISDIR: return OutputRefusal::kDirectory;
    default: return OutputRefusal::kCannotOpen;
  }
}

int OpenDirectory(const std::string& path) {
  if (HostCallFails(HostCall::kOpen)) return -1;
  return ::open(path.c_str(), kDirectoryFlags);
}

int StatAt(int directory, const std::string& name, struct stat* st) {
  if (HostCallFails(HostCall::kStat)) return -1;
  return ::fstatat(directory, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

int OpenAt(int directory, const std::string& name, int flags) {
  if (HostCallFails(flags & O_CREAT ? HostCall::kCreate : HostCall::kOpen)) return -1;
  return ::openat(directory, name.c_str(), flags, 0666);
}

// Refuses with reason, leaving *out without a file; errno still tells
// why a call failed.
Status Refuse(OutputRefusal reason, RunOutputFile* out) {
  if (reason == OutputRefusal::kCannotOpen) out->error_text = std::strerror(errno);
  out->file = FileHandle();
  out->created = false;
  out->refusal = reason;
  return kHostAccess;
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
    // "dir/" names a directory: refused as one when it is one.
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Refuse(OutputRefusal::kDirectory, out);
    errno = ENOENT;
    return Refuse(OutputRefusal::kCannotOpen, out);
  }
  out->directory = FileHandle(OpenDirectory(directory));
  if (!out->directory.IsOpen()) return Refuse(OutputRefusal::kCannotOpen, out);

  const int dir = out->directory.fd;
  int fd = -1;
  // Twice at most: a name created by someone else between the look-up and
  // the exclusive creation is looked at again.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    struct stat st;
    if (StatAt(dir, out->name, &st) == 0) {
      OutputRefusal found = RefusalOf(st.st_mode);
      if (found != OutputRefusal::kNone) return Refuse(found, out);
      fd = OpenAt(dir, out->name, kFileFlags);
      if (fd < 0) return Refuse(RefusalOfOpenError(errno), out);
    } else if (errno == ENOENT) {
      fd = OpenAt(dir, out->name, kFileFlags | O_CREAT | O_EXCL);
      if (fd >= 0) {
        out->created = true;
      } else if (errno != EEXIST) {
        return Refuse(RefusalOfOpenError(errno), out);
      }
    } else {
      return Refuse(OutputRefusal::kCannotOpen, out);
    }
  }
  if (fd < 0) return Refuse(OutputRefusal::kCannotOpen, out);
  out->file = FileHandle(fd);

  // What was opened is what counts: the name may have changed meanwhile.
  struct stat opened;
  if (HostCallFails(HostCall::kStat) || ::fstat(fd, &opened) != 0) {
    if (out->created) (void)::unlinkat(dir, out->name.c_str(), 0);
    return Refuse(OutputRefusal::kCannotOpen, out);
  }
  OutputRefusal found = RefusalOf(opened.st_mode);
  if (found != OutputRefusal::kNone) return Refuse(found, out);
  if (truncate && !out->created && ::ftruncate(fd, 0) != 0)
    return Refuse(OutputRefusal::kCannotOpen, out);
  return kHostOk;
}

void RemoveRunOutputFile(RunOutputFile& out) {
  if (!out.directory.IsOpen() || out.name.empty()) return;
  if (HostCallFails(HostCall::kUnlink)) return;
  (void)::unlinkat(out.directory.fd, out.name.c_str(), 0);
}

std::string OutputRefusalText(const RunOutputFile& out) {
  const char* what = nullptr;
  switch (out.refusal) {
    case OutputRefusal::kNone: return {};
    case OutputRefusal::kDirectory: what = "it is a directory"; break;
    case OutputRefusal::kSymbolicLink: what = "it is a symbolic link"; break;
    case OutputRefusal::kFifo: what = "it is a FIFO"; break;
    case OutputRefusal::kDevice: what = "it is a device"; break;
    case OutputRefusal::kSocket: what = "it is a socket"; break;
    case OutputRefusal::kCannotOpen: return "  " + out.error_text + "\n";
  }
  return std::string("  ") + what + ", not a regular file; nothing is written to it\n";
}

std::string LastSystemErrorText() { return std::strerror(errno); }

}  // namespace vdx
