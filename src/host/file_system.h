// File and directory services of the host: drive and separator mapping,
// file status with attribute bytes, reading, writing, exclusive creation,
// durable flush, rename, links, permissions and directory listing.
// Used by every layer that touches files; the only place that calls the
// POSIX file API. errno is turned into Status codes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_status.h"

namespace vdx {

// Attribute byte of a file, as the file set filters read it.
inline constexpr uint8_t kFileReadOnly = 0x01;   // owner write bit clear
inline constexpr uint8_t kFileHidden = 0x02;     // name begins with '.'
inline constexpr uint8_t kFileSystem = 0x04;     // device, FIFO, socket
inline constexpr uint8_t kFileDirectory = 0x10;
inline constexpr uint8_t kFileArchive = 0x20;    // every regular file
inline constexpr uint8_t kFileNormal = 0x80;     // none of r, h, s

inline constexpr size_t kMaxNameLength = 255;    // one path component
inline constexpr size_t kMaxPathLength = 4095;

struct FileStatus {
  bool exists = false;
  bool is_directory = false;  // of the final target when the path is a link
  bool is_regular = false;
  bool is_symlink = false;    // the path itself is a symbolic link
  uint64_t size = 0;
  uint8_t attributes = 0;     // kFile... bits
  uint32_t mode = 0;          // permission bits (07777)
  uint64_t device = 0;        // of the final target, as the mode
  uint64_t inode = 0;
  uint32_t owner = 0;         // user id, of the final target as the mode
};

// What a path names, to tell later whether it still names the same file
// with the same contents: device, inode, size and modification time.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  // The status change time, which no program can set back: a rewrite that
  // restores the modification time still changes it.
  int64_t changed_seconds = 0;
  int64_t changed_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Owner of an open file descriptor; closes it when it goes out of scope.
// Close explicitly with CloseFile to learn whether the close succeeded.
struct FileHandle {
  int fd = -1;
  FileHandle() = default;
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();
  bool IsOpen() const { return fd >= 0; }
};

enum class SeekOrigin { kStart, kCurrent, kEnd };

// The OS's text for the error of the last failed file call ("Permission
// denied", "No space left on device"); empty when none failed since the
// last clear. Reports of a failed file give it as their reason.
std::string LastHostErrorText();
void ClearLastHostError();

// Turns a system path ("c:\dir\x", "c:", "dir/x") into the host path:
// "c:" is the root or working directory, "\" becomes "/". A path on any
// other drive letter names nothing: kHostFileNotFound.
[[nodiscard]] Status MapHostPath(std::string_view path, std::string* host_path);

// Status of a path (following links for the target's kind and size;
// is_symlink tells whether the path itself is a link). A missing file gives
// kHostOk with exists == false; other failures kHostAccess.
[[nodiscard]] Status GetFileStatus(std::string_view path, FileStatus* status);
// Attribute byte from the final name component and the status fields.
uint8_t ComputeAttributes(std::string_view name, bool is_directory,
                          bool is_regular, uint32_t mode);

[[nodiscard]] Status OpenFileForReading(std::string_view path, FileHandle* file);
// Opens a file to be edited, following links to the target, but never
// blocking: anything but a regular file (a FIFO or device put in its place)
// is refused with kHostAccess. *identity describes the file opened.
[[nodiscard]] Status OpenRegularFile(std::string_view path, FileHandle* file,
                                     FileIdentity* identity);
// The identity of what a path names now (following links).
[[nodiscard]] Status GetFileIdentity(std::string_view path, FileIdentity* identity);
// The identity of what an open descriptor is open on.
[[nodiscard]] Status GetOpenFileIdentity(int fd, FileIdentity* identity);
// Reads up to size bytes; *got < size only at the end of the file.
[[nodiscard]] Status ReadFile(FileHandle& file, void* buffer, size_t size,
                              size_t* got);
// Reads a whole file of at most max_size bytes (kHostFileSize when larger).
[[nodiscard]] Status ReadWholeFile(std::string_view path, size_t max_size,
                                   std::string* contents);
// Creates or truncates a file for writing (the log file).
[[nodiscard]] Status CreateFileForWriting(std::string_view path,
                                          FileHandle* file);
// Opens a file for writing, creating it when missing, without cutting
// what it holds (the patch file, emptied only once the run starts).
[[nodiscard]] Status OpenFileForWriting(std::string_view path, FileHandle* file);
// Empties an open regular file; anything else (a device, a pipe) is left
// as it is.
[[nodiscard]] Status EmptyOpenFile(FileHandle& file);
// Creates a new file; never opens an existing name nor follows a link.
// *name_taken is set when the name already exists (try the next name).
[[nodiscard]] Status CreateFileExclusive(std::string_view path, uint32_t mode,
                                         FileHandle* file, bool* name_taken);
// Sets the permission bits of an open file.
[[nodiscard]] Status SetFileMode(FileHandle& file, uint32_t mode);
// The bits a new file gets by default: 0666 without the umask.
uint32_t DefaultFileMode();
// Opens an existing file for reading and writing (swap files).
[[nodiscard]] Status OpenFileForUpdate(std::string_view path, FileHandle* file);
// Writes all size bytes (retrying short writes).
[[nodiscard]] Status WriteFile(FileHandle& file, const void* data, size_t size);
// The same on a descriptor this code does not own (standard output, the
// terminal): all size bytes, retrying short and interrupted writes.
[[nodiscard]] Status WriteDescriptor(int fd, const void* data, size_t size);
[[nodiscard]] Status SeekFile(FileHandle& file, int64_t offset,
                              SeekOrigin origin, int64_t* position);
// Positioned read and write that leave the file offset alone.
[[nodiscard]] Status ReadFileAt(FileHandle& file, int64_t offset, void* buffer,
                                size_t size, size_t* got);
[[nodiscard]] Status WriteFileAt(FileHandle& file, int64_t offset,
                                 const void* data, size_t size);
[[nodiscard]] Status SyncFile(FileHandle& file);   // fsync
// True when a regular file holds fewer blocks than its size needs: it has
// holes (a sparse file), which a copy of it should keep.
bool IsSparseFile(const FileHandle& file);
// Moves the file offset forward by length bytes without writing, leaving
// a hole there once something is written after it or the length is set.
[[nodiscard]] Status SkipFileBytes(FileHandle& file, int64_t length);
// Sets the length of an open file (a hole at its end stays a hole).
[[nodiscard]] Status SetFileLength(FileHandle& file, int64_t length);
// Starts writing the given range to disk without waiting (a hint; Linux
// only, nothing elsewhere). SyncFile still makes it durable.
void StartWriteBack(FileHandle& file, int64_t offset, int64_t size);
[[nodiscard]] Status CloseFile(FileHandle& file);  // reports close errors
[[nodiscard]] Status RenameFile(std::string_view from, std::string_view to);
[[nodiscard]] Status RemoveFile(std::string_view path);
// A second name for an existing file (a hard link); never replaces a name.
// *name_taken (when given) is set when new_name already exists.
[[nodiscard]] Status LinkFile(std::string_view existing,
                              std::string_view new_name,
                              bool* name_taken = nullptr);
[[nodiscard]] Status MakeDirectory(std::string_view path);
// The final target of a path through any symbolic links (absolute).
[[nodiscard]] Status ResolveLink(std::string_view path, std::string* target);
// Gives `to` the permission bits of `from`, its owner where allowed and,
// best effort, its extended attributes; always through a descriptor of
// `to`. kHostAccess when the permission bits cannot be set.
[[nodiscard]] Status CopyPermissions(std::string_view from, std::string_view to);
// The same from an open file (or, when from_or_none is closed, the path
// from) to an open file.
[[nodiscard]] Status CopyPermissions(const FileHandle& from_or_none,
                                     std::string_view from, FileHandle& to);

struct DirectoryEntry {
  std::string name;     // as found on disk
  FileStatus status;    // is_symlink set for links; never descend into those
};
// Lists a directory without "." and "..", in the order the host gives.
[[nodiscard]] Status ListDirectory(std::string_view path,
                                   std::vector<DirectoryEntry>* entries);
// The names of the directories in a directory that are not links, without
// "." and "..", in the order the host gives; only entries whose kind the
// directory itself does not tell are looked up.
[[nodiscard]] Status ListSubdirectories(std::string_view path,
                                        std::vector<std::string>* names);

[[nodiscard]] Status GetWorkingDirectory(std::string* path);
char CurrentDriveLetter();  // always 'c'
// Searches the working directory, then each directory in PATH, for name;
// the first entry of that name found (a directory counts) goes to *found.
bool FindInPath(std::string_view name, std::string* found);
// True when arg is "/dir/..." with dir an existing directory of the root,
// so an absolute path on the command line is not taken for an option.
bool IsRootDirectoryPath(std::string_view arg);

}  // namespace vdx
