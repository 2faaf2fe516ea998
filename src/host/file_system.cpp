// File and directory services over POSIX: maps the system's drive and
// separator conventions onto host paths and errno onto Status codes.
// Called by every layer that touches files; uses open/read/write/fsync,
// stat/lstat, opendir and realpath, each call through the fault seam.
#include "host/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/directory_handle.h"
#include "host/fault_injection.h"
#include "host/process.h"
#include "host/stat_fields.h"

namespace vdx {

namespace {

// The error of a failed call, kept for the reason a report gives.
template <typename T>
T NoteFailure(T result) {
  if (result < 0) NoteHostError(errno);
  return result;
}

// A status lookup of a name that is not there is no failure to report.
int NoteLookupFailure(int result) {
  // ENOTDIR counts as absent too: "a/b" cannot exist when "a" is a plain file.
  if (result < 0 && errno != ENOENT && errno != ENOTDIR) NoteHostError(errno);
  return result;
}

// The system calls of the file services, each through the fault seam: an
// injected failure does nothing and sets errno, as the call would.
int SysOpen(HostCall kind, const char* path, int flags, mode_t mode = 0) {
  if (HostCallFails(kind)) return NoteFailure(-1);
  return NoteFailure(::open(path, flags, mode));
}
// May return fewer bytes than asked or fail with EINTR, as read does; ReadFile loops over both.
ssize_t SysRead(int fd, void* buffer, size_t size) {
  if (HostCallFails(HostCall::kRead)) return NoteFailure(-1);
  return NoteFailure(::read(fd, buffer, size));
}
ssize_t SysWrite(int fd, const void* data, size_t size) {
  if (HostCallFails(HostCall::kWrite)) return NoteFailure(-1);
  return NoteFailure(::write(fd, data, size));
}
ssize_t SysPread(int fd, void* buffer, size_t size, off_t offset) {
  if (HostCallFails(HostCall::kPread)) return NoteFailure(-1);
  return NoteFailure(::pread(fd, buffer, size, offset));
}
ssize_t SysPwrite(int fd, const void* data, size_t size, off_t offset) {
  if (HostCallFails(HostCall::kPwrite)) return NoteFailure(-1);
  return NoteFailure(::pwrite(fd, data, size, offset));
}
int SysFsync(int fd) {
  if (HostCallFails(HostCall::kFsync)) return NoteFailure(-1);
  return NoteFailure(::fsync(fd));
}
int SysClose(int fd) {
  if (HostCallFails(HostCall::kClose)) {
    // The real close may overwrite errno, so the injected value is saved across it.
    int error = errno;
    ::close(fd);  // a failed close still releases the descriptor
    errno = error;
    return NoteFailure(-1);
  }
  return NoteFailure(::close(fd));
}
int SysLink(const char* existing, const char* new_name) {
  if (HostCallFails(HostCall::kLink)) return NoteFailure(-1);
  return NoteFailure(::link(existing, new_name));
}
int SysRename(const char* from, const char* to) {
  if (HostCallFails(HostCall::kRename)) return NoteFailure(-1);
  return NoteFailure(::rename(from, to));
}
int SysUnlink(const char* path) {
  if (HostCallFails(HostCall::kUnlink)) return NoteFailure(-1);
  return NoteFailure(::unlink(path));
}
int SysFchmod(int fd, mode_t mode) {
  if (HostCallFails(HostCall::kFchmod)) return NoteFailure(-1);
  return NoteFailure(::fchmod(fd, mode));
}
int SysFchown(int fd, uid_t owner, gid_t group) {
  if (HostCallFails(HostCall::kFchown)) return NoteFailure(-1);
  return NoteFailure(::fchown(fd, owner, group));
}
int SysStat(const char* path, struct stat* st) {
  // An injected failure is noted whatever its errno; only the real call gets the exception for
  // absent names.
  if (HostCallFails(HostCall::kStat)) return NoteFailure(-1);
  return NoteLookupFailure(::stat(path, st));
}
int SysLstat(const char* path, struct stat* st) {
  if (HostCallFails(HostCall::kStat)) return NoteFailure(-1);
  return NoteLookupFailure(::lstat(path, st));
}
// An open descriptor involves no name lookup, so there is no absent-name case to leave out here.
int SysFstat(int fd, struct stat* st) {
  if (HostCallFails(HostCall::kStat)) return NoteFailure(-1);
  return NoteFailure(::fstat(fd, st));
}

// Compares ASCII ranges, so the result does not change with the locale.
bool IsDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Maps and keeps the NUL-terminated host path for the POSIX call.
struct HostPath {
  std::string path;
  Status status = kHostOk;
  explicit HostPath(std::string_view system_path) {
    status = MapHostPath(system_path, &path);
  }
  // The pointer is valid only while this HostPath lives and its path is unchanged.
  const char* c_str() const { return path.c_str(); }
};

// Copies what extended attributes the file system has, from the open file
// from_fd (or the path from_path) to to_fd. Best effort: an attribute that
// cannot be read or set (a security label of another user) is skipped.
void CopyExtendedAttributes(int from_fd, const char* from_path, int to_fd) {
#ifdef __linux__
  auto list = [&](char* buffer, size_t size) {
    return from_fd >= 0 ? ::flistxattr(from_fd, buffer, size)
                        : ::listxattr(from_path, buffer, size);
  };
  auto get = [&](const char* name, void* buffer, size_t size) {
    return from_fd >= 0 ? ::fgetxattr(from_fd, name, buffer, size)
                        : ::getxattr(from_path, name, buffer, size);
  };
  // With a null buffer and size 0 the call only returns the space needed. Zero means no
  // attributes, a negative result that they cannot be listed; both end the copy quietly.
  ssize_t length = list(nullptr, 0);
  if (length <= 0) return;
  std::vector<char> names(static_cast<size_t>(length));
  // The list is fetched again into the sized buffer. If it has grown in between, this call fails
  // and no attribute is copied. The new length replaces the old one, since the list may also have
  // shrunk.
  length = list(names.data(), names.size());
  if (length <= 0) return;
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(length);) {
    const char* name = names.data() + at;
    // Names lie end to end, each closed by a NUL: for "user.a", "user.b" the offset goes 0, 7, 14.
    // It advances before the value is read, so that each continue below moves on to the next name.
    at += std::strlen(name) + 1;
    ssize_t size = get(name, nullptr, 0);
    if (size < 0) continue;
    // One buffer serves all values; the second get returns the true size, which is what is
    // written, not the size of the buffer.
    value.resize(static_cast<size_t>(size));
    size = get(name, value.data(), value.size());
    if (size < 0) continue;
    (void)::fsetxattr(to_fd, name, value.data(), static_cast<size_t>(size), 0);
  }
#else
  (void)from_fd;
  (void)from_path;
  (void)to_fd;
#endif
}

// Trailing slashes are dropped first, so "a/b/" gives "b". A lone "/" is kept by the size test and
// gives an empty name.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Moving a handle onto itself must not close the descriptor it is about to keep. Otherwise the
  // old descriptor is closed, with no report of an error, and the source is set to -1 so that just
  // one handle owns the new one.
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd >= 0) ::close(fd);
}

// path -> ['c:' | letter ':'] rest ; '\' and '/' both separate
Status MapHostPath(std::string_view path, std::string* host_path) {
  host_path->clear();
  // "c:\dir\x" becomes "/dir/x", "c:x" becomes the relative "x", and "c:" alone becomes ".". The
  // prefix is taken off before the length check, so it does not count towards kMaxPathLength.
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) {
    if (path[0] != 'c' && path[0] != 'C') return kHostFileNotFound;
    path.remove_prefix(2);
    if (path.empty()) {
      *host_path = ".";
      return kHostOk;
    }
  }
  if (path.empty()) return kHostFileNotFound;
  if (path.size() > kMaxPathLength) return kHostFileNotFound;
  host_path->reserve(path.size());
  for (char c : path) {
    // On this return host_path already holds the part before the NUL, so callers must test the
    // status before using the path.
    if (c == '\0') return kHostFileNotFound;  // would cut the host path short
    host_path->push_back(c == '\\' ? '/' : c);
  }
  return kHostOk;
}

// A writable "a.txt" with mode 0644 gets archive and normal, 0x20 | 0x80 = 0xA0. A regular
// "src/.cfg" with mode 0444 gets read-only, hidden and archive, 0x01 | 0x02 | 0x20 = 0x23, and not
// normal.
uint8_t ComputeAttributes(std::string_view name, bool is_directory,
                          bool is_regular, uint32_t mode) {
  uint8_t attr = 0;
  if ((mode & S_IWUSR) == 0) attr |= kFileReadOnly;
  // Hiding goes by the last component alone: "x" in a directory ".d" is not hidden, and "." and
  // ".." are excepted although they begin with a dot.
  std::string_view last = LastComponent(name);
  if (!last.empty() && last[0] == '.' && last != "." && last != "..")
    attr |= kFileHidden;
  if (is_directory) attr |= kFileDirectory;
  if (!is_directory && !is_regular) attr |= kFileSystem;
  if (is_regular) attr |= kFileArchive;
  if ((attr & (kFileReadOnly | kFileHidden | kFileSystem)) == 0)
    attr |= kFileNormal;
  return attr;
}

Status GetFileStatus(std::string_view path, FileStatus* status) {
  *status = FileStatus{};
  HostPath host(path);
  // A path that cannot be mapped, such as one on another drive, counts as a missing file: success,
  // with exists left false by the reset above.
  if (host.status == kHostFileNotFound) return kHostOk;
  if (host.status != kHostOk) return host.status;
  struct stat link_st;
  // lstat comes first because stat would follow a link and hide that there is one. Only a link
  // needs the second lookup; for anything else this result is used as it is.
  if (SysLstat(host.c_str(), &link_st) != 0) {
    Status s = StatusFromErrno(errno);
    return s == kHostFileNotFound ? kHostOk : s;
  }
  struct stat st;
  bool is_link = S_ISLNK(link_st.st_mode);
  if (is_link) {
    if (SysStat(host.c_str(), &st) != 0) {
      // A dangling link: it exists as a name, but names no file.
      FillStatus(link_st, host.path, status);
      status->is_symlink = true;
      status->is_regular = false;
      // With both kind flags false the name gets the system bit, as a device would.
      status->attributes = ComputeAttributes(host.path, false, false, status->mode);
      return kHostOk;
    }
  } else {
    st = link_st;
  }
  FillStatus(st, host.path, status);
  // st describes the link's target by now, so the flag has to come from the lstat result.
  status->is_symlink = is_link;
  return kHostOk;
}

Status OpenFileForReading(std::string_view path, FileHandle* file) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  int fd = SysOpen(HostCall::kOpen, host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  *file = FileHandle(fd);
  return kHostOk;
}

Status OpenRegularFile(std::string_view path, FileHandle* file,
                       FileIdentity* identity) {
  *identity = FileIdentity{};
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  // O_NONBLOCK: a FIFO put in the file's place since it was listed opens at
  // once instead of waiting for a writer, and is refused below.
  int fd = SysOpen(HostCall::kOpen, host.c_str(),
                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  // Takes ownership at once, so that each refusal below closes the descriptor. *file is replaced
  // only on success.
  FileHandle opened(fd);
  struct stat st;
  // The kind is checked on the open descriptor, not on the path, so it holds for the very file
  // that will be edited.
  if (SysFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostAccess;
  // O_NONBLOCK was wanted for the open alone. The other status flags are read first and written
  // back unchanged.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return kHostAccess;
  FillIdentity(st, identity);
  *file = std::move(opened);
  return kHostOk;
}

Status GetFileIdentity(std::string_view path, FileIdentity* identity) {
  *identity = FileIdentity{};
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  struct stat st;
  // stat follows links, so a link and its target give the same identity. On failure *identity
  // stays reset, with known false.
  if (SysStat(host.c_str(), &st) != 0) return StatusFromErrno(errno);
  FillIdentity(st, identity);
  return kHostOk;
}

Status GetOpenFileIdentity(int fd, FileIdentity* identity) {
  *identity = FileIdentity{};
  struct stat st;
  if (SysFstat(fd, &st) != 0) return StatusFromErrno(errno);
  FillIdentity(st, identity);
  return kHostOk;
}

Status ReadFile(FileHandle& file, void* buffer, size_t size, size_t* got) {
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  // A read may return less than asked: for 100 bytes, 60 and then 40. The loop goes on until the
  // buffer is full or the end is reached, so a short *got with kHostOk means end of file. On an
  // error *got still tells how many bytes arrived before it.
  while (done < size) {
    ssize_t n = SysRead(file.fd, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return kHostAccess;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return kHostOk;
}

Status ReadWholeFile(std::string_view path, size_t max_size,
                     std::string* contents) {
  contents->clear();
  FileHandle file;
  Status s = OpenFileForReading(path, &file);
  if (s != kHostOk) return s;
  struct stat st;
  if (SysFstat(file.fd, &st) != 0) return kHostAccess;
  // Opening a directory for reading succeeds on POSIX, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) return kHostAccess;
  char chunk[8192];
  for (;;) {
    size_t got = 0;
    s = ReadFile(file, chunk, sizeof chunk, &got);
    if (s != kHostOk) return s;
    // The limit is applied to the bytes read, not to the size from fstat, so a file that grows
    // meanwhile stays bounded. With max_size 10000, 8192 + 1808 passes and one byte more gives
    // kHostFileSize; contents then keeps the first 8192 bytes.
    if (contents->size() + got > max_size) return kHostFileSize;
    contents->append(chunk, got);
    // A short chunk means the end. A file of exactly 8192 bytes takes a second round, which reads
    // nothing and stops.
    if (got < sizeof chunk) break;
  }
  return CloseFile(file);
}

Status CreateFileForWriting(std::string_view path, FileHandle* file) {
  HostPath host(path);
  // Any failure to create is kHostAccess, even a path that maps to nothing; callers never see
  // kHostFileNotFound from here.
  if (host.status != kHostOk) return kHostAccess;
  int fd = SysOpen(HostCall::kCreate, host.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return kHostAccess;
  *file = FileHandle(fd);
  return kHostOk;
}

Status OpenFileForWriting(std::string_view path, FileHandle* file) {
  HostPath host(path);
  if (host.status != kHostOk) return kHostAccess;
  // Without O_TRUNC the old contents stay, and writing starts at offset 0 over them until
  // EmptyOpenFile cuts them. The call is counted as kCreate even when the file exists.
  int fd = SysOpen(HostCall::kCreate, host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return kHostAccess;
  *file = FileHandle(fd);
  return kHostOk;
}

Status EmptyOpenFile(FileHandle& file) {
  struct stat st;
  if (SysFstat(file.fd, &st) != 0) return kHostAccess;
  if (!S_ISREG(st.st_mode)) return kHostOk;
  // ftruncate does not move the file offset. Emptying after some writes would make the next write
  // land at the old offset and leave a hole before it.
  return ::ftruncate(file.fd, 0) == 0 ? kHostOk : kHostAccess;
}

Status CreateFileExclusive(std::string_view path, uint32_t mode,
                           FileHandle* file, bool* name_taken) {
  *name_taken = false;
  HostPath host(path);
  if (host.status != kHostOk) return kHostAccess;
  // O_EXCL with O_CREAT also refuses a symbolic link in the name's place.
  int fd = SysOpen(HostCall::kCreate, host.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode));
  if (fd < 0) {
    // Only this case is worth another name; with any other error *name_taken stays false.
    if (errno == EEXIST) *name_taken = true;
    return kHostAccess;
  }
  // The umask may have widened nothing but may have narrowed; set exactly.
  if (SysFchmod(fd, static_cast<mode_t>(mode)) != 0) {
    // Not fatal: the creation mode already limited the bits.
  }
  *file = FileHandle(fd);
  return kHostOk;
}

Status SetFileMode(FileHandle& file, uint32_t mode) {
  // The mask drops file type bits, so an st_mode of 0100644 can be passed and sets 0644.
  return SysFchmod(file.fd, static_cast<mode_t>(mode & 07777)) == 0 ? kHostOk : kHostAccess;
}

uint32_t DefaultFileMode() {
  // Worked out on the first call and kept, so later changes of the umask are not seen. A umask of
  // 022 gives 0644.
  static const uint32_t mode = [] {
    mode_t old = ::umask(0);  // reading the umask means setting it
    ::umask(old);
    return static_cast<uint32_t>(0666 & ~old);
  }();
  return mode;
}

Status OpenFileForUpdate(std::string_view path, FileHandle* file) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  // There is no O_CREAT, so a missing file is an error, passed on through StatusFromErrno.
  int fd = SysOpen(HostCall::kOpen, host.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  *file = FileHandle(fd);
  return kHostOk;
}

Status WriteFile(FileHandle& file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  // Each round writes what is left after the bytes already accepted. A failure can leave part of
  // the data in the file, and the caller is not told how much. A size of 0 succeeds without a
  // call.
  while (size > 0) {
    ssize_t n = SysWrite(file.fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kHostAccess;
    }
    // No progress and no error would otherwise repeat forever.
    if (n == 0) return kHostAccess;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return kHostOk;
}

// Not through the fault seam: standard output and the terminal are not
// files of the run.
Status WriteDescriptor(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A failure here is not passed to NoteHostError either.
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kHostAccess;
    }
    if (n == 0) return kHostAccess;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return kHostOk;
}

Status SeekFile(FileHandle& file, int64_t offset, SeekOrigin origin,
                int64_t* position) {
  int whence = origin == SeekOrigin::kStart   ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  // The position returned is counted from the start of the file whatever the origin; callers that
  // do not need it pass null. A pipe cannot seek and gives kHostAccess.
  off_t r = ::lseek(file.fd, static_cast<off_t>(offset), whence);
  if (r < 0) return kHostAccess;
  if (position) *position = static_cast<int64_t>(r);
  return kHostOk;
}

bool IsSparseFile(const FileHandle& file) {
  struct stat st;
  if (SysFstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // st_blocks counts units of 512 bytes, whatever the block size of the file system. A file of
  // 1048576 bytes with 8 blocks holds 4096 and is sparse; one of 5000 bytes with 16 blocks holds
  // 8192 and is not.
  return static_cast<int64_t>(st.st_blocks) * 512 < static_cast<int64_t>(st.st_size);
}

Status SkipFileBytes(FileHandle& file, int64_t length) {
  // Counted as a write because it takes the place of one, so a test's simulated full disk can
  // strike here too. The seek alone does not lengthen the file: after writing 4096 bytes and
  // skipping 4096, the size is still 4096 until SetFileLength sets 8192.
  if (HostCallFails(HostCall::kWrite)) return kHostAccess;
  return ::lseek(file.fd, static_cast<off_t>(length), SEEK_CUR) < 0 ? kHostAccess : kHostOk;
}

Status SetFileLength(FileHandle& file, int64_t length) {
  if (HostCallFails(HostCall::kWrite)) return kHostAccess;
  // Cuts or extends the file but leaves its offset where it was.
  return ::ftruncate(file.fd, static_cast<off_t>(length)) == 0 ? kHostOk : kHostAccess;
}

Status ReadFileAt(FileHandle& file, int64_t offset, void* buffer, size_t size,
                  size_t* got) {
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    // The offset moves with the bytes read: if the first call at 1000 gives 300 bytes, the next
    // reads at 1300.
    ssize_t n = SysPread(file.fd, out + done, size - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return kHostAccess;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return kHostOk;
}

Status WriteFileAt(FileHandle& file, int64_t offset, const void* data,
                   size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = SysPwrite(file.fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return kHostAccess;
    }
    if (n == 0) return kHostAccess;
    p += n;
    // The position must advance together with p, or the rest after a short write would go over the
    // part just written.
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return kHostOk;
}

Status SyncFile(FileHandle& file) {
  // The call is made once and not repeated, so every error, EINTR included, means the data may not
  // be on disk.
  return SysFsync(file.fd) == 0 ? kHostOk : kHostAccess;
}

// Takes no part in the fault counts, so adding or removing a call does not shift the n-th call of
// a test. To Linux a size of 0 means everything from offset to the end of the file.
void StartWriteBack(FileHandle& file, int64_t offset, int64_t size) {
#ifdef __linux__
  // Only a hint: the data reaches the disk while the run goes on, so the
  // fsync before the rename has less to wait for.
  (void)::sync_file_range(file.fd, static_cast<off64_t>(offset),
                          static_cast<off64_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)size;
#endif
}

Status CloseFile(FileHandle& file) {
  if (file.fd < 0) return kHostOk;
  int fd = file.fd;
  // The handle is emptied before the close, so neither the destructor nor a second CloseFile can
  // close the number again after it has been reused. Closing an empty handle succeeds.
  file.fd = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close
  // another file's descriptor.
  return SysClose(fd) == 0 ? kHostOk : kHostAccess;
}

Status RenameFile(std::string_view from, std::string_view to) {
  HostPath a(from), b(to);
  if (a.status != kHostOk) return a.status;
  // A target that cannot be mapped is kHostAccess, so that it is not taken for a missing source.
  if (b.status != kHostOk) return kHostAccess;
  // rename replaces an existing target in one step, and fails when the two names are on different
  // file systems.
  if (SysRename(a.c_str(), b.c_str()) != 0) return StatusFromErrno(errno);
  return kHostOk;
}

Status RemoveFile(std::string_view path) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  // unlink takes away the name itself: for a symbolic link the link goes and its target stays.
  if (SysUnlink(host.c_str()) != 0) return StatusFromErrno(errno);
  return kHostOk;
}

Status LinkFile(std::string_view existing, std::string_view new_name,
                bool* name_taken) {
  if (name_taken) *name_taken = false;
  HostPath a(existing), b(new_name);
  if (a.status != kHostOk || b.status != kHostOk) return kHostAccess;
  // link refuses an existing new name instead of replacing it, so no separate check is needed
  // before it.
  if (SysLink(a.c_str(), b.c_str()) != 0) {
    if (name_taken && errno == EEXIST) *name_taken = true;
    return kHostAccess;
  }
  return kHostOk;
}

Status MakeDirectory(std::string_view path) {
  HostPath host(path);
  if (host.status != kHostOk) return kHostAccess;
  // Parents are not created, and a directory that already exists is reported as kHostAccess like
  // any other failure. The umask narrows the 0777.
  if (::mkdir(host.c_str(), 0777) != 0) return kHostAccess;
  return kHostOk;
}

Status ResolveLink(std::string_view path, std::string* target) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  // Given a null buffer, realpath allocates the result with malloc, hence the free below. Every
  // component has to exist; on failure *target is left as it was.
  char* resolved = ::realpath(host.c_str(), nullptr);
  if (resolved == nullptr) return StatusFromErrno(errno);
  *target = resolved;
  std::free(resolved);
  return kHostOk;
}

Status CopyPermissions(std::string_view from, std::string_view to) {
  HostPath b(to);
  if (b.status != kHostOk) return b.status;
  // Set through a descriptor of `to` itself, never through its name: a link
  // put in its place must not pass the bits on to the link's target.
  int fd = SysOpen(HostCall::kOpen, b.c_str(),
                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  FileHandle target(fd);
  struct stat st;
  // The open flags keep a FIFO from blocking, but it may still open; this check turns away
  // everything except a regular file.
  if (SysFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostAccess;
  // The closed handle tells the overload to read from the path instead.
  return CopyPermissions(FileHandle(), from, target);
}

Status CopyPermissions(const FileHandle& from_or_none, std::string_view from,
                       FileHandle& to) {
  struct stat st;
  HostPath a(from);
  // An open source is described through its descriptor, and the path is then not used, nor its
  // mapping status looked at.
  if (from_or_none.IsOpen()) {
    if (SysFstat(from_or_none.fd, &st) != 0) return kHostAccess;
  } else {
    if (a.status != kHostOk) return a.status;
    if (SysStat(a.c_str(), &st) != 0) return StatusFromErrno(errno);
  }
  // The owner first: fchown may clear set-id bits that fchmod then restores.
  // Only the group, or nothing, may be settable by an ordinary user; bits
  // are never given to an owner or group that did not have them: without
  // the owner the set-user-id bit goes, without the group the set-group-id
  // bit and the group's bits.
  mode_t mode = st.st_mode & 07777;
  // If both attempts fail, a mode of 04755 first loses the set-user-id bit, giving 0755, and then
  // the group bits, giving 0705. The owner value -1 in the second attempt means leave the owner as
  // it is.
  if (SysFchown(to.fd, st.st_uid, st.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (SysFchown(to.fd, static_cast<uid_t>(-1), st.st_gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
  }
  CopyExtendedAttributes(from_or_none.IsOpen() ? from_or_none.fd : -1,
                         from_or_none.IsOpen() ? nullptr : a.c_str(), to.fd);
  // Last, because a copied attribute that carries an access ACL can alter the permission bits; the
  // mode worked out above has to have the final word.
  if (SysFchmod(to.fd, mode) != 0) return kHostAccess;
  return kHostOk;
}

Status ListDirectory(std::string_view path, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  DirectoryHandle dir;
  // The list was cleared first, so a failed open leaves it empty, without entries from an earlier
  // call.
  if (Status s = OpenDirectoryAsTyped(path, &dir); s != kHostOk) return s;
  return ListDirectoryAt(dir, entries);
}

Status ListSubdirectories(std::string_view path, std::vector<std::string>* names) {
  names->clear();
  DirectoryHandle dir;
  if (Status s = OpenDirectoryAsTyped(path, &dir); s != kHostOk) return s;
  return ListSubdirectoriesAt(dir, names);
}

Status GetWorkingDirectory(std::string* path) {
  // One byte more than the longest path, for the NUL. A longer working directory makes getcwd
  // fail, which gives kHostAccess.
  std::string buf(kMaxPathLength + 1, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return kHostAccess;
  // Cuts the buffer to the text, so the string does not carry the unused NULs.
  buf.resize(std::strlen(buf.c_str()));
  *path = std::move(buf);
  return kHostOk;
}

// Agrees with MapHostPath, which accepts no other drive.
char CurrentDriveLetter() { return 'c'; }

bool FindInPath(std::string_view name, std::string* found) {
  FileStatus st;
  // The name is tried as given, so one with directories in it or an absolute one is found here. A
  // lookup that fails counts as not found, and the search goes on.
  if (GetFileStatus(name, &st) == kHostOk && st.exists) {
    *found = std::string(name);
    return true;
  }
  std::string path_list;
  if (!GetEnvironment("PATH", &path_list)) return false;
  size_t start = 0;
  // The <= lets a trailing colon count as an empty last entry: for "/bin:" the second round starts
  // at 5, the length, and gives ".". The start then becomes 6 and ends the loop.
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    std::string dir = path_list.substr(start, end - start);
    if (dir.empty()) dir = ".";  // an empty PATH entry is the working directory
    std::string candidate = dir;
    // An entry that ends in a slash, such as "/", does not get a second one.
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (GetFileStatus(candidate, &st) == kHostOk && st.exists) {
      *found = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool IsRootDirectoryPath(std::string_view arg) {
  // "/usr/x" goes on to the lookup of "/usr"; "/s", "//x" and, for want of a second slash, "/usr"
  // are turned down without touching the disk.
  if (arg.size() < 3 || arg[0] != '/' || arg[1] == '/') return false;
  size_t slash = arg.find('/', 1);
  if (slash == std::string_view::npos) return false;
  std::string dir(arg.substr(0, slash));
  struct stat st;
  // stat follows links, so a link in the root that leads to a directory counts as one.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vdx
