// Held directories over POSIX: openat with O_DIRECTORY | O_NOFOLLOW below
// the directory the user typed, and every entry operation relative to a
// descriptor (openat, fstatat with AT_SYMLINK_NOFOLLOW, linkat, renameat,
// unlinkat, readlinkat, fdopendir), each call through the fault seam.
// Used by the walk and the text files through directory_handle.h.
#include "host/directory_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "host/fault_injection.h"
#include "host/stat_fields.h"

namespace vdx {

namespace {

// A name of one component: no separator, not empty, no NUL.
bool IsEntryName(std::string_view name) {
  // "." and ".." pass this test, so the functions that must not leave the directory refuse them on
  // their own. A NUL is refused because c_str() would end the name there, and the system would
  // then act on a shorter name than the one checked.
  return !name.empty() && name.size() <= kMaxNameLength &&
         name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int SysOpenAt(HostCall kind, int dir, const std::string& name, int flags, mode_t mode = 0) {
  // The simulated failure comes before the system call, so nothing on disk changes and the caller
  // goes through its usual -1 and errno path.
  if (HostCallFails(kind)) return -1;
  return ::openat(dir, name.c_str(), flags, mode);
}
int SysStatAt(int dir, const std::string& name, struct stat* st) {
  if (HostCallFails(HostCall::kStat)) return -1;
  return ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}
int SysFstat(int fd, struct stat* st) {
  if (HostCallFails(HostCall::kStat)) return -1;
  return ::fstat(fd, st);
}

// Clears O_NONBLOCK once the open has shown the file is regular. The opens
// here set no other flag that F_SETFL changes (append, async, direct,
// noatime), so none is read back first.
bool MakeBlocking(int fd) { return ::fcntl(fd, F_SETFL, 0) == 0; }

Status OpenDirectoryFlags(int dir, const std::string& name, int extra, DirectoryHandle* out) {
  // O_DIRECTORY makes the open itself refuse anything but a directory, so no separate check of the
  // kind is needed. Links are followed unless `extra` holds O_NOFOLLOW.
  int fd = SysOpenAt(HostCall::kOpen, dir, name,
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | extra);
  if (fd < 0) return StatusFromErrno(errno);
  *out = DirectoryHandle(fd);
  return kHostOk;
}

// Calls visit(dir_fd, entry) for each entry but "." and "..", on a
// duplicate of the held descriptor read from its start.
template <typename Visit>
Status VisitHeldDirectory(const DirectoryHandle& held, Visit visit) {
  if (HostCallFails(HostCall::kOpen)) return kHostAccess;
  // Opening "." gives a new open file with its own read position. A dup() would share the position
  // with the held descriptor, and a second listing would start where the first one ended.
  int fd = ::openat(held.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  DIR* dir = ::fdopendir(fd);
  // Only a successful fdopendir takes over fd, which closedir then closes. On failure it still has
  // to be closed here.
  if (dir == nullptr) {
    ::close(fd);
    return kHostAccess;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call, because visit makes system calls that may leave a value in it.
  errno = 0;
  while (struct dirent* ent = ::readdir(dir)) {
    std::string_view name = ent->d_name;
    // The entry belongs to the directory stream and may be overwritten by the next readdir, so
    // visit must copy what it wants to keep.
    if (name != "." && name != "..") visit(fd, *ent);
    errno = 0;
  }
  // Worked out before closedir, which may change errno.
  Status s = errno != 0 ? kHostAccess : kHostOk;
  ::closedir(dir);
  return s;
}

// An entry as a listing gives it: a link with its target's status and
// is_symlink set, a dangling link as neither file nor directory. False
// when the name is gone.
bool FillEntry(int dir_fd, const char* name, DirectoryEntry* entry) {
  struct stat link_st;
  // The entry itself is looked at first, since a status that follows links could not tell a link
  // from its target. A failure here usually means that the name was removed after it was read from
  // the directory.
  if (::fstatat(dir_fd, name, &link_st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry->name.assign(name);
  struct stat st = link_st;
  bool is_link = S_ISLNK(link_st.st_mode);
  // Flag 0 follows the link. If the target cannot be reached, st falls back to the link's own
  // status, so S_ISLNK(st.st_mode) below holds just for such links. A link to a directory ends as
  // is_directory with is_symlink, a dangling one with both kinds false.
  if (is_link && ::fstatat(dir_fd, name, &st, 0) != 0) st = link_st;
  FillStatus(st, entry->name, &entry->status);
  entry->status.is_symlink = is_link;
  if (is_link && S_ISLNK(st.st_mode)) {
    entry->status.is_regular = false;
    entry->status.is_directory = false;
  }
  return true;
}

// The path under which the kernel names an open descriptor: read as a
// link, the descriptor's own path; linked from (linkat with
// AT_SYMLINK_FOLLOW), its file, without privileges.
std::string DescriptorLinkPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An entry's kind as the listing gives it, or unknown under the test switch.
unsigned char EntryKind(const struct dirent& ent) {
  return g_listing_settings.entry_kinds_unknown ? static_cast<unsigned char>(DT_UNKNOWN)
                                                : ent.d_type;
}

// The directories that hold a mount point, by path: an entry there may be
// covered by another file system, whose file the entry's number does not
// name. Read once from the kernel's table of mounts, by text alone (no
// status call, so a file system that hangs elsewhere cannot hold up the
// walk); when it cannot be read, every directory counts as one.
struct MountParents {
  bool loaded = false;
  bool known = false;
  std::set<std::string> directories;
};
MountParents g_mount_parents;

// A mount point as the table writes it: space, tab, newline and backslash
// as three octal digits after a backslash.
std::string UnescapeMountPath(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

void LoadMountParents() {
  g_mount_parents.loaded = true;
#if defined(__linux__)
  FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (table == nullptr) return;
  char* line = nullptr;
  size_t room = 0;
  bool whole = true;
  while (::getline(&line, &room, table) >= 0) {
    // Fields: id, parent id, major:minor, root, mount point, ...
    char point[4096];
    if (std::sscanf(line, "%*s %*s %*s %*s %4095s", point) != 1) {
      whole = false;
      continue;
    }
    std::string path = UnescapeMountPath(point);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") continue;
    g_mount_parents.directories.insert(slash == 0 ? "/" : path.substr(0, slash));
  }
  std::free(line);
  g_mount_parents.known = whole && !std::ferror(table);
  std::fclose(table);
#endif
}

// Whether the entries of the directory may be told from the listing: its
// file system gives d_ino as st_ino and one device for a directory and its
// files, and no mount point lies in it (its path, as the kernel names the
// open directory, is no mount point's parent).
bool ListingGivesIdentity(int fd) {
#if defined(__linux__)
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x01021994:  // tmpfs
      break;
    default:
      return false;
  }
  if (!g_mount_parents.loaded) LoadMountParents();
  if (!g_mount_parents.known) return false;
  char path[4097];
  const ssize_t n = ::readlink(DescriptorLinkPath(fd).c_str(), path, sizeof path - 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path - 1 || path[0] != '/') return false;
  return g_mount_parents.directories.count(std::string(path, static_cast<size_t>(n))) == 0;
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

ListingSettings g_listing_settings;

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and then go on holding its
  // number.
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.fd;
    // The source gives up the descriptor, so its destructor does not close it a second time.
    other.fd = -1;
  }
  return *this;
}

DirectoryHandle::~DirectoryHandle() {
  if (fd >= 0) ::close(fd);
}

Status OpenDirectoryAsTyped(std::string_view path, DirectoryHandle* dir) {
  std::string host = ".";
  // "" and "c:" both leave host at ".", "d:" is not found, and a longer path such as "c:x" goes
  // through MapHostPath.
  bool drive_alone = path.size() == 2 && path[1] == ':';
  if (!path.empty() && !drive_alone) {
    Status s = MapHostPath(path, &host);
    if (s != kHostOk) return s;
  } else if (drive_alone && path[0] != 'c' && path[0] != 'C') {
    return kHostFileNotFound;
  }
  // openat fails on an empty name, so a path that maps to nothing is taken as the working
  // directory.
  if (host.empty()) host = ".";
  return OpenDirectoryFlags(AT_FDCWD, host, 0, dir);
}

Status OpenSubdirectory(const DirectoryHandle& parent, std::string_view name,
                        DirectoryHandle* dir) {
  // "." and ".." are valid entry names for IsEntryName but would not lead down into a
  // subdirectory. Going up is left to OpenParentDirectory.
  if (!IsEntryName(name) || name == "." || name == "..") return kHostFileNotFound;
  return OpenDirectoryFlags(parent.fd, std::string(name), O_NOFOLLOW, dir);
}

Status OpenParentDirectory(const DirectoryHandle& dir, DirectoryHandle* parent) {
  // In the root directory ".." is the root itself, so going up from there succeeds and stays in
  // place.
  return OpenDirectoryFlags(dir.fd, "..", O_NOFOLLOW, parent);
}

Status OpenRootDirectory(DirectoryHandle* root) {
  return OpenDirectoryFlags(AT_FDCWD, "/", 0, root);
}

Status GetFileStatusAt(const DirectoryHandle& dir, std::string_view name, FileStatus* status) {
  *status = FileStatus{};
  // A name that cannot be an entry is answered like a missing one: success, with the status left
  // at its defaults.
  if (!IsEntryName(name)) return kHostOk;
  struct stat st;
  if (SysStatAt(dir.fd, std::string(name), &st) != 0) {
    Status s = StatusFromErrno(errno);
    return s == kHostFileNotFound ? kHostOk : s;
  }
  FillStatus(st, name, status);
  if (S_ISLNK(st.st_mode)) {
    status->is_symlink = true;
    status->attributes = ComputeAttributes(name, false, false, status->mode);
  }
  return kHostOk;
}

Status GetFileIdentityAt(const DirectoryHandle& dir, std::string_view name,
                         FileIdentity* identity) {
  *identity = FileIdentity{};
  if (!IsEntryName(name)) return kHostFileNotFound;
  struct stat st;
  // Unlike in GetFileStatusAt, a missing entry is an error here, as there is no identity to give.
  if (SysStatAt(dir.fd, std::string(name), &st) != 0) return StatusFromErrno(errno);
  FillIdentity(st, identity);
  return kHostOk;
}

Status GetOpenFileStatus(const FileHandle& file, FileStatus* status) {
  *status = FileStatus{};
  struct stat st;
  // Asking the descriptor keeps the answer tied to the opened file, even if its name has since
  // been given to another one.
  if (SysFstat(file.fd, &st) != 0) return kHostAccess;
  FillStatus(st, "", status);
  return kHostOk;
}

Status GetOpenDirectoryStatus(const DirectoryHandle& dir, FileStatus* status) {
  *status = FileStatus{};
  struct stat st;
  if (SysFstat(dir.fd, &st) != 0) return kHostAccess;
  FillStatus(st, "", status);
  return kHostOk;
}

Status ReadLinkAt(const DirectoryHandle& dir, std::string_view name, std::string* target) {
  target->clear();
  if (!IsEntryName(name)) return kHostFileNotFound;
  if (HostCallFails(HostCall::kReadLink)) return kHostAccess;
  // The extra byte reveals a cut text: readlinkat shortens silently and adds no NUL. A target of
  // exactly kMaxPathLength bytes fits, while a result that fills the buffer may be incomplete and
  // is refused below.
  std::string buffer(kMaxPathLength + 1, '\0');
  ssize_t n = ::readlinkat(dir.fd, std::string(name).c_str(), buffer.data(), buffer.size());
  if (n < 0) return StatusFromErrno(errno);
  if (static_cast<size_t>(n) >= buffer.size()) return kHostFileNotFound;  // too long
  buffer.resize(static_cast<size_t>(n));
  *target = std::move(buffer);
  return kHostOk;
}

Status OpenRegularFileAt(const DirectoryHandle& dir, std::string_view name, FileHandle* file,
                         FileIdentity* identity) {
  *identity = FileIdentity{};
  if (!IsEntryName(name)) return kHostFileNotFound;
  // O_NONBLOCK: a FIFO put in the file's place opens at once and is refused.
  int fd = SysOpenAt(HostCall::kOpen, dir.fd, std::string(name),
                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  // With O_NOFOLLOW a link in the last place fails with ELOOP, which is reported as no access
  // rather than as a missing file.
  if (fd < 0) return errno == ELOOP ? kHostAccess : StatusFromErrno(errno);
  FileHandle opened(fd);
  struct stat st;
  // The kind is checked on the descriptor, not on the name, so the file tested is the file that
  // will be read. The caller's handle is set only after the checks have passed.
  if (SysFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostAccess;
  if (!MakeBlocking(fd)) return kHostAccess;
  FillIdentity(st, identity);
  *file = std::move(opened);
  return kHostOk;
}

Status OpenRegularFileForWritingAt(const DirectoryHandle& dir, std::string_view name,
                                   bool truncate, FileHandle* file, bool* created) {
  *created = false;
  if (!IsEntryName(name)) return kHostFileNotFound;
  const std::string entry(name);
  int flags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  // The exclusive creation comes first because its success alone proves that this call made the
  // file. O_EXCL also fails with EEXIST on a link, even a dangling one; the second open then meets
  // it with O_NOFOLLOW and ends in ELOOP.
  int fd = SysOpenAt(HostCall::kCreate, dir.fd, entry, flags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    *created = true;
  } else if (errno == EEXIST) {
    fd = SysOpenAt(HostCall::kOpen, dir.fd, entry, flags);
  }
  if (fd < 0) return errno == ELOOP ? kHostFileNotFound : StatusFromErrno(errno);
  FileHandle opened(fd);
  struct stat st;
  // *created stays true if one of these checks fails after a creation, so it can be set even when
  // the status is an error.
  if (SysFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostAccess;
  if (!MakeBlocking(fd)) return kHostAccess;
  // Emptying waits until the file is known to be regular, which is why O_TRUNC is not among the
  // open flags.
  if (truncate && ::ftruncate(fd, 0) != 0) return kHostAccess;
  *file = std::move(opened);
  return kHostOk;
}

Status CreateFileExclusiveAt(const DirectoryHandle& dir, std::string_view name, uint32_t mode,
                             FileHandle* file, bool* name_taken) {
  *name_taken = false;
  if (!IsEntryName(name)) return kHostAccess;
  int fd = SysOpenAt(HostCall::kCreate, dir.fd, std::string(name),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode));
  if (fd < 0) {
    // A taken name and a real failure both return kHostAccess, so the caller has to look at
    // *name_taken. Only the real failure is passed to NoteHostError.
    if (errno == EEXIST) {
      *name_taken = true;
    } else {
      NoteHostError(errno);
    }
    return kHostAccess;
  }
  // The umask may have narrowed the bits; set them exactly (best effort:
  // the creation mode already limited them).
  if (!HostCallFails(HostCall::kFchmod)) (void)::fchmod(fd, static_cast<mode_t>(mode));
  *file = FileHandle(fd);
  return kHostOk;
}

namespace {

bool CanNameUnnamedFiles() {
#if defined(__linux__) && defined(O_TMPFILE)
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
#else
  return false;
#endif
}

}  // namespace

Status CreateUnnamedFileAt(const DirectoryHandle& dir, uint32_t mode, FileHandle* file,
                           bool* unsupported) {
  *unsupported = false;
#if defined(__linux__) && defined(O_TMPFILE)
  if (!CanNameUnnamedFiles()) {
    *unsupported = true;
    return kHostAccess;
  }
  int fd = SysOpenAt(HostCall::kCreate, dir.fd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC,
                     static_cast<mode_t>(mode));
  if (fd < 0) {
    // A file system or kernel without unnamed files says so in one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOTSUP) {
      *unsupported = true;
    } else {
      NoteHostError(errno);
    }
    return kHostAccess;
  }
  // The umask may have narrowed the bits; set them exactly (best effort, as
  // for a named file).
  if (!HostCallFails(HostCall::kFchmod)) (void)::fchmod(fd, static_cast<mode_t>(mode));
  *file = FileHandle(fd);
  return kHostOk;
#else
  (void)dir;
  (void)mode;
  (void)file;
  *unsupported = true;
  return kHostAccess;
#endif
}

Status NameUnnamedFileAt(const DirectoryHandle& dir, const FileHandle& file,
                         std::string_view name, bool* name_taken) {
  *name_taken = false;
  if (!IsEntryName(name) || !file.IsOpen()) return kHostAccess;
  if (HostCallFails(HostCall::kLink)) {
    NoteHostError(errno);
    return kHostAccess;
  }
  if (::linkat(AT_FDCWD, DescriptorLinkPath(file.fd).c_str(), dir.fd, std::string(name).c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) {
      *name_taken = true;
    } else {
      NoteHostError(errno);
    }
    return kHostAccess;
  }
  return kHostOk;
}

Status LinkFileAt(const DirectoryHandle& dir, std::string_view existing,
                  std::string_view new_name, bool* name_taken) {
  if (name_taken) *name_taken = false;
  if (!IsEntryName(existing) || !IsEntryName(new_name)) return kHostAccess;
  if (HostCallFails(HostCall::kLink)) {
    NoteHostError(errno);
    return kHostAccess;
  }
  // linkat fails with EEXIST instead of replacing new_name, and flag 0 keeps it from following
  // `existing` if that is a link.
  if (::linkat(dir.fd, std::string(existing).c_str(), dir.fd, std::string(new_name).c_str(),
               0) != 0) {
    if (errno == EEXIST) {
      if (name_taken) *name_taken = true;
    } else {
      NoteHostError(errno);
    }
    return kHostAccess;
  }
  return kHostOk;
}

Status RenameFileAt(const DirectoryHandle& dir, std::string_view from, std::string_view to) {
  if (!IsEntryName(from)) return kHostFileNotFound;
  if (!IsEntryName(to)) return kHostAccess;
  if (HostCallFails(HostCall::kRename)) return kHostAccess;
  // An existing file at `to` is replaced in one step, so other processes see either the old file
  // or the new one under that name. Both names are resolved in the same held directory.
  if (::renameat(dir.fd, std::string(from).c_str(), dir.fd, std::string(to).c_str()) != 0)
    return StatusFromErrno(errno);
  return kHostOk;
}

Status RemoveFileAt(const DirectoryHandle& dir, std::string_view name) {
  if (!IsEntryName(name)) return kHostFileNotFound;
  if (HostCallFails(HostCall::kUnlink)) return kHostAccess;
  // With flag 0 unlinkat removes no directories, and a link is removed itself while its target
  // stays.
  if (::unlinkat(dir.fd, std::string(name).c_str(), 0) != 0) return StatusFromErrno(errno);
  return kHostOk;
}

Status ListDirectoryAt(const DirectoryHandle& dir, std::vector<DirectoryEntry>* entries,
                       ListingDetail detail) {
  entries->clear();
  struct stat dir_st;
  const bool from_listing = detail == ListingDetail::kKindAndIdentity &&
                            ::fstat(dir.fd, &dir_st) == 0 && ListingGivesIdentity(dir.fd);
  return VisitHeldDirectory(dir, [&](int dir_fd, const struct dirent& ent) {
    DirectoryEntry entry;
    const unsigned char kind = EntryKind(ent);
    if (from_listing && kind == DT_REG) {
      entry.name.assign(ent.d_name);
      FileStatus& status = entry.status;
      status.exists = true;
      status.is_regular = true;
      status.device = static_cast<uint64_t>(dir_st.st_dev);
      status.inode = static_cast<uint64_t>(ent.d_ino);
      status.attributes = ComputeAttributes(entry.name, false, true, S_IWUSR);
      entries->push_back(std::move(entry));
    } else if (from_listing && kind == DT_DIR) {
      entry.name.assign(ent.d_name);
      entry.status.exists = true;
      entry.status.is_directory = true;
      entry.status.attributes = ComputeAttributes(entry.name, true, false, S_IWUSR);
      entries->push_back(std::move(entry));
    } else if (FillEntry(dir_fd, ent.d_name, &entry)) {
      entries->push_back(std::move(entry));
    }
  });
}

Status GetDirectoryEntryAt(const DirectoryHandle& dir, std::string_view name,
                           DirectoryEntry* entry) {
  *entry = DirectoryEntry{};
  // A listing leaves out "." and "..", so they count as absent here too.
  if (!IsEntryName(name) || name == "." || name == "..") return kHostOk;
  if (HostCallFails(HostCall::kStat)) return kHostAccess;
  (void)FillEntry(dir.fd, std::string(name).c_str(), entry);
  return kHostOk;
}

Status ListSubdirectoriesAt(const DirectoryHandle& dir, std::vector<std::string>* names) {
  names->clear();
  return VisitHeldDirectory(dir, [&](int dir_fd, const struct dirent& ent) {
    const unsigned char kind = EntryKind(ent);
    bool is_directory = kind == DT_DIR;
    if (kind == DT_UNKNOWN) {
      struct stat st;
      is_directory = ::fstatat(dir_fd, ent.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
    }
    if (is_directory) names->emplace_back(ent.d_name);
  });
}

Status LockOpenFile(FileHandle& file, bool* busy) {
  *busy = false;
  // A simulated failure is read through errno like a real one, so it can also play the part of a
  // lock held elsewhere.
  if (HostCallFails(HostCall::kLock)) {
    *busy = errno == EWOULDBLOCK;
    return kHostAccess;
  }
  // LOCK_NB makes flock return at once with EWOULDBLOCK when the lock is held. Other errors give
  // the same status with *busy false.
  if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) return kHostOk;
  *busy = errno == EWOULDBLOCK;
  return kHostAccess;
}

uint32_t EffectiveUserId() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace vdx
