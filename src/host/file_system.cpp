// File and directory services over POSIX: maps the system's drive and
// separator conventions onto host paths and errno onto Status codes.
// Called by every layer that touches files; uses open/read/write/fsync,
// stat/lstat, opendir and realpath.
#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/process.h"

namespace vdx {

namespace {

Status StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kHostFileNotFound;
    default:
      return kHostAccess;
  }
}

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
  const char* c_str() const { return path.c_str(); }
};

void FillStatus(const struct stat& st, std::string_view name, FileStatus* out) {
  out->exists = true;
  out->is_directory = S_ISDIR(st.st_mode);
  out->is_regular = S_ISREG(st.st_mode);
  out->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  out->mode = static_cast<uint32_t>(st.st_mode & 07777);
  out->attributes = ComputeAttributes(name, out->is_directory, out->is_regular,
                                      out->mode);
}

std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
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
    if (c == '\0') return kHostFileNotFound;  // would cut the host path short
    host_path->push_back(c == '\\' ? '/' : c);
  }
  return kHostOk;
}

uint8_t ComputeAttributes(std::string_view name, bool is_directory,
                          bool is_regular, uint32_t mode) {
  uint8_t attr = 0;
  if ((mode & S_IWUSR) == 0) attr |= kFileReadOnly;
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
  if (host.status == kHostFileNotFound) return kHostOk;
  if (host.status != kHostOk) return host.status;
  struct stat link_st;
  if (::lstat(host.c_str(), &link_st) != 0) {
    Status s = StatusFromErrno(errno);
    return s == kHostFileNotFound ? kHostOk : s;
  }
  struct stat st;
  bool is_link = S_ISLNK(link_st.st_mode);
  if (is_link) {
    if (::stat(host.c_str(), &st) != 0) {
      // A dangling link: it exists as a name, but names no file.
      FillStatus(link_st, host.path, status);
      status->is_symlink = true;
      status->is_regular = false;
      status->attributes = ComputeAttributes(host.path, false, false, status->mode);
      return kHostOk;
    }
  } else {
    st = link_st;
  }
  FillStatus(st, host.path, status);
  status->is_symlink = is_link;
  return kHostOk;
}

Status OpenFileForReading(std::string_view path, FileHandle* file) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  *file = FileHandle(fd);
  return kHostOk;
}

Status ReadFile(FileHandle& file, void* buffer, size_t size, size_t* got) {
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::read(file.fd, out + done, size - done);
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
  if (::fstat(file.fd, &st) != 0) return kHostAccess;
  if (S_ISDIR(st.st_mode)) return kHostAccess;
  char chunk[8192];
  for (;;) {
    size_t got = 0;
    s = ReadFile(file, chunk, sizeof chunk, &got);
    if (s != kHostOk) return s;
    if (contents->size() + got > max_size) return kHostFileSize;
    contents->append(chunk, got);
    if (got < sizeof chunk) break;
  }
  return CloseFile(file);
}

Status CreateFileForWriting(std::string_view path, FileHandle* file) {
  HostPath host(path);
  if (host.status != kHostOk) return kHostAccess;
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return kHostAccess;
  *file = FileHandle(fd);
  return kHostOk;
}

Status CreateFileExclusive(std::string_view path, uint32_t mode,
                           FileHandle* file, bool* name_taken) {
  *name_taken = false;
  HostPath host(path);
  if (host.status != kHostOk) return kHostAccess;
  // O_EXCL with O_CREAT also refuses a symbolic link in the name's place.
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) {
    if (errno == EEXIST) *name_taken = true;
    return kHostAccess;
  }
  // The umask may have widened nothing but may have narrowed; set exactly.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    // Not fatal: the creation mode already limited the bits.
  }
  *file = FileHandle(fd);
  return kHostOk;
}

uint32_t DefaultFileMode() {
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
  int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  *file = FileHandle(fd);
  return kHostOk;
}

Status WriteFile(FileHandle& file, const void* data, size_t size) {
  return WriteDescriptor(file.fd, data, size);
}

Status WriteDescriptor(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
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
  off_t r = ::lseek(file.fd, static_cast<off_t>(offset), whence);
  if (r < 0) return kHostAccess;
  if (position) *position = static_cast<int64_t>(r);
  return kHostOk;
}

Status ReadFileAt(FileHandle& file, int64_t offset, void* buffer, size_t size,
                  size_t* got) {
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::pread(file.fd, out + done, size - done,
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
    ssize_t n = ::pwrite(file.fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return kHostAccess;
    }
    if (n == 0) return kHostAccess;
    p += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return kHostOk;
}

Status SyncFile(FileHandle& file) {
  return ::fsync(file.fd) == 0 ? kHostOk : kHostAccess;
}

Status CloseFile(FileHandle& file) {
  if (file.fd < 0) return kHostOk;
  int fd = file.fd;
  file.fd = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close
  // another file's descriptor.
  return ::close(fd) == 0 ? kHostOk : kHostAccess;
}

Status RenameFile(std::string_view from, std::string_view to) {
  HostPath a(from), b(to);
  if (a.status != kHostOk) return a.status;
  if (b.status != kHostOk) return kHostAccess;
  if (::rename(a.c_str(), b.c_str()) != 0) return StatusFromErrno(errno);
  return kHostOk;
}

Status RemoveFile(std::string_view path) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  if (::unlink(host.c_str()) != 0) return StatusFromErrno(errno);
  return kHostOk;
}

Status LinkFile(std::string_view existing, std::string_view new_name) {
  HostPath a(existing), b(new_name);
  if (a.status != kHostOk || b.status != kHostOk) return kHostAccess;
  if (::link(a.c_str(), b.c_str()) != 0) return kHostAccess;
  return kHostOk;
}

Status MakeDirectory(std::string_view path) {
  HostPath host(path);
  if (host.status != kHostOk) return kHostAccess;
  if (::mkdir(host.c_str(), 0777) != 0) return kHostAccess;
  return kHostOk;
}

Status ResolveLink(std::string_view path, std::string* target) {
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  char* resolved = ::realpath(host.c_str(), nullptr);
  if (resolved == nullptr) return StatusFromErrno(errno);
  *target = resolved;
  std::free(resolved);
  return kHostOk;
}

Status CopyPermissions(std::string_view from, std::string_view to) {
  HostPath a(from), b(to);
  if (a.status != kHostOk) return a.status;
  if (b.status != kHostOk) return b.status;
  struct stat st;
  if (::stat(a.c_str(), &st) != 0) return StatusFromErrno(errno);
  // The owner first: chown may clear set-id bits that chmod then restores.
  if (::chown(b.c_str(), st.st_uid, st.st_gid) != 0) {
    // Only the group, or nothing, may be settable by an ordinary user.
    if (::chown(b.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
  }
  if (::chmod(b.c_str(), st.st_mode & 07777) != 0) return kHostAccess;
  return kHostOk;
}

Status CopyPermissions(const FileHandle& from_or_none, std::string_view from,
                       FileHandle& to) {
  struct stat st;
  if (from_or_none.IsOpen()) {
    if (::fstat(from_or_none.fd, &st) != 0) return kHostAccess;
  } else {
    HostPath a(from);
    if (a.status != kHostOk) return a.status;
    if (::stat(a.c_str(), &st) != 0) return StatusFromErrno(errno);
  }
  if (::fchown(to.fd, st.st_uid, st.st_gid) != 0) {
    if (::fchown(to.fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
  }
  if (::fchmod(to.fd, st.st_mode & 07777) != 0) return kHostAccess;
  return kHostOk;
}

Status ListDirectory(std::string_view path,
                     std::vector<DirectoryEntry>* entries) {
  entries->clear();
  HostPath host(path);
  if (host.status != kHostOk) return host.status;
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) return StatusFromErrno(errno);
  int dir_fd = ::dirfd(dir);
  errno = 0;
  while (struct dirent* ent = ::readdir(dir)) {
    std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name.assign(name);
    struct stat link_st;
    if (::fstatat(dir_fd, ent->d_name, &link_st, AT_SYMLINK_NOFOLLOW) != 0) {
      errno = 0;  // vanished meanwhile; not an error of the listing
      continue;
    }
    struct stat st = link_st;
    bool is_link = S_ISLNK(link_st.st_mode);
    if (is_link && ::fstatat(dir_fd, ent->d_name, &st, 0) != 0) {
      st = link_st;  // dangling: neither file nor directory
    }
    FillStatus(st, name, &entry.status);
    entry.status.is_symlink = is_link;
    if (is_link && S_ISLNK(st.st_mode)) {
      entry.status.is_regular = false;
      entry.status.is_directory = false;
    }
    entries->push_back(std::move(entry));
    errno = 0;
  }
  Status s = errno != 0 ? kHostAccess : kHostOk;
  ::closedir(dir);
  return s;
}

Status GetWorkingDirectory(std::string* path) {
  std::string buf(kMaxPathLength + 1, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return kHostAccess;
  buf.resize(std::strlen(buf.c_str()));
  *path = std::move(buf);
  return kHostOk;
}

char CurrentDriveLetter() { return 'c'; }

bool FindInPath(std::string_view name, std::string* found) {
  FileStatus st;
  if (GetFileStatus(name, &st) == kHostOk && st.exists) {
    *found = std::string(name);
    return true;
  }
  std::string path_list;
  if (!GetEnvironment("PATH", &path_list)) return false;
  size_t start = 0;
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    std::string dir = path_list.substr(start, end - start);
    if (dir.empty()) dir = ".";  // an empty PATH entry is the working directory
    std::string candidate = dir;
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
  if (arg.size() < 3 || arg[0] != '/' || arg[1] == '/') return false;
  size_t slash = arg.find('/', 1);
  if (slash == std::string_view::npos) return false;
  std::string dir(arg.substr(0, slash));
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vdx
