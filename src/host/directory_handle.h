// Held directories and the file operations relative to them: a directory
// is opened once (the part the user typed, links included, or an entry of
// a held directory, never through a link), and every later open, creation,
// link, rename, removal, status and listing of its entries goes through
// its descriptor, so nothing renamed meanwhile can move them elsewhere.
// Used by the walk, the text files, the swap and patch files; the only
// place that calls the *at family. errno is turned into Status codes here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace vdx {

// Owner of an open directory descriptor; closes it when it goes out of
// scope. Shared by whatever acts in the directory (a level of the walk, the
// buffers of its files) through std::shared_ptr.
struct DirectoryHandle {
  int fd = -1;
  DirectoryHandle() = default;
  explicit DirectoryHandle(int descriptor) : fd(descriptor) {}
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  DirectoryHandle(DirectoryHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  ~DirectoryHandle();
  bool IsOpen() const { return fd >= 0; }
};

// Opens the directory a system path names, as typed: links are followed
// ("/home" may be one). An empty path, or a drive alone, is the working
// directory. kHostFileNotFound when it names no directory.
[[nodiscard]] Status OpenDirectoryAsTyped(std::string_view path, DirectoryHandle* dir);
// Opens the directory `name` of a held directory, never through a link:
// a link (or anything but a directory) in its place is kHostFileNotFound.
[[nodiscard]] Status OpenSubdirectory(const DirectoryHandle& parent,
                                      std::string_view name, DirectoryHandle* dir);
// Opens ".." or, from an absolute link target, the root: the steps a link's
// target may take that are not entries.
[[nodiscard]] Status OpenParentDirectory(const DirectoryHandle& dir, DirectoryHandle* parent);
[[nodiscard]] Status OpenRootDirectory(DirectoryHandle* root);

// Status of an entry itself: a link is reported as a link (is_symlink, and
// neither regular nor a directory), never followed. A missing entry gives
// kHostOk with exists == false.
[[nodiscard]] Status GetFileStatusAt(const DirectoryHandle& dir, std::string_view name,
                                     FileStatus* status);
// The identity of an entry itself (not following a link).
[[nodiscard]] Status GetFileIdentityAt(const DirectoryHandle& dir, std::string_view name,
                                       FileIdentity* identity);
// Status of the file an open descriptor is open on (its owner, its kind).
[[nodiscard]] Status GetOpenFileStatus(const FileHandle& file, FileStatus* status);
[[nodiscard]] Status GetOpenDirectoryStatus(const DirectoryHandle& dir, FileStatus* status);
// The text of a symbolic link.
[[nodiscard]] Status ReadLinkAt(const DirectoryHandle& dir, std::string_view name,
                                std::string* target);

// Opens a regular file of the directory for reading without following a
// link and without blocking: a link, FIFO or device at the name is
// kHostAccess. *identity describes the file opened.
[[nodiscard]] Status OpenRegularFileAt(const DirectoryHandle& dir, std::string_view name,
                                       FileHandle* file, FileIdentity* identity);
// Opens an entry for writing, creating it when missing (mode 0666 less the
// umask), never through a link and never blocking; only a regular file is
// accepted (a FIFO or device at the name is kHostAccess, a link
// kHostFileNotFound). truncate empties it.
[[nodiscard]] Status OpenRegularFileForWritingAt(const DirectoryHandle& dir,
                                                 std::string_view name, bool truncate,
                                                 FileHandle* file, bool* created);
// Creates a new file in the directory; never opens an existing name nor
// follows a link. *name_taken is set when the name exists (try the next).
[[nodiscard]] Status CreateFileExclusiveAt(const DirectoryHandle& dir, std::string_view name,
                                           uint32_t mode, FileHandle* file, bool* name_taken);
// Creates a new file in the directory that has no name yet (Linux
// O_TMPFILE): it takes no entry until NameUnnamedFileAt gives it one, and
// vanishes when closed without one. Making it does not hold the directory
// against other creations and renames in it, so that files side by side in
// one directory are written without waiting on each other. *unsupported is
// set when the file system or host cannot make one or name it later
// (create a named file instead); any other failure is the creation's.
[[nodiscard]] Status CreateUnnamedFileAt(const DirectoryHandle& dir, uint32_t mode,
                                         FileHandle* file, bool* unsupported);
// Gives an unnamed file of dir its first name; never replaces a name
// (*name_taken is set when the name exists: try the next).
[[nodiscard]] Status NameUnnamedFileAt(const DirectoryHandle& dir, const FileHandle& file,
                                       std::string_view name, bool* name_taken);
// A second name in the directory for one of its files (a hard link);
// never replaces a name and never follows a link.
[[nodiscard]] Status LinkFileAt(const DirectoryHandle& dir, std::string_view existing,
                                std::string_view new_name, bool* name_taken = nullptr);
// Renames an entry of the directory to another name in it.
[[nodiscard]] Status RenameFileAt(const DirectoryHandle& dir, std::string_view from,
                                  std::string_view to);
[[nodiscard]] Status RemoveFileAt(const DirectoryHandle& dir, std::string_view name);

// What a listing tells of each entry. kFullStatus: every entry as
// ListDirectory gives it (a status call each). kKindAndIdentity: a regular
// file is told from the listing itself (its kind, its inode, the
// directory's device, the attributes of its name; mode, size and owner are
// left 0, so read-only is not known), and a directory by its kind alone
// (device and inode 0 too), wherever those are the numbers a
// status call gives: on file systems known to give d_ino as st_ino, in a
// directory no mount point lies in. Every other entry gets its full status.
enum class ListingDetail : uint8_t { kFullStatus, kKindAndIdentity };

// Test switches of the listing: every entry taken as if the host gave its
// kind as unknown (DT_UNKNOWN), as some file systems do.
struct ListingSettings {
  bool entry_kinds_unknown = false;
};
extern ListingSettings g_listing_settings;

// Lists a held directory without "." and ".." in the order the host gives;
// entries as ListDirectory gives them (a link's status is its target's,
// with is_symlink set), or as detail says.
[[nodiscard]] Status ListDirectoryAt(const DirectoryHandle& dir,
                                     std::vector<DirectoryEntry>* entries,
                                     ListingDetail detail = ListingDetail::kFullStatus);
// One entry of a held directory as its listing would give it, looked up
// by its exact name; entry->status.exists is false when there is none.
[[nodiscard]] Status GetDirectoryEntryAt(const DirectoryHandle& dir, std::string_view name,
                                         DirectoryEntry* entry);
// The names of the directories in a held directory that are not links.
[[nodiscard]] Status ListSubdirectoriesAt(const DirectoryHandle& dir,
                                          std::vector<std::string>* names);

// Takes a whole-file lock on an open file without waiting (flock: it goes
// with this open file, not with the process, so no other close drops it).
// *busy is set when another open file holds it. Released by closing.
[[nodiscard]] Status LockOpenFile(FileHandle& file, bool* busy);

// The user the process acts as (owner checks of links).
uint32_t EffectiveUserId();

}  // namespace vdx
