// Input file set expansion: the path split, the wildcard matcher and the
// directory walk that hands out the files of one input specification at a
// time, sorted, depth first, with the attribute filter and the excludes.
// Called by the run sequence (and the command line for the path split);
// uses the file-set entries of the command line, g_run and host listing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/status.h"
#include "text/file_place.h"

namespace vdx {

struct FileSetEntry;  // startup/command_line.h

// Path flags of SplitPath (negative: invalid).
inline constexpr int16_t kPathDrive = 0x02;
inline constexpr int16_t kPathDirectory = 0x04;
inline constexpr int16_t kPathName = 0x08;
inline constexpr int16_t kPathStar = 0x20;      // '*' after the drive
inline constexpr int16_t kPathNameStar = 0x40;  // '*' in the name part

// Longest directory part and name part SplitPath accepts.
inline constexpr size_t kMaxDirectoryPart = 4095;
inline constexpr size_t kMaxNamePart = 255;

// Splits a file specification into drive ("x:" or empty), directory (every
// component with its separator, '\' or '/') and name.
// path -> [letter ':'] { component sep } [name]
// Returns the path flags, or -1 when a part is too long.
int16_t SplitPath(std::string_view text, std::string* drive,
                  std::string* directory, std::string* name);

// Wildcard match with ASCII case folded, '\' and '/' alike.
// 0 match, 1 pattern ended before the text, 2 a character differs, -1 the
// text ended before the pattern (so a directory may still lead to a match).
int MatchWildcard(std::string_view text, std::string_view pattern);

// One directory on the current path of the walk.
inline constexpr uint8_t kLevelNew = 0;
inline constexpr uint8_t kLevelFiles = 1;
inline constexpr uint8_t kLevelListDirs = 2;
inline constexpr uint8_t kLevelDirs = 3;

// What the listing said of a file it handed out: which file it was, and
// whether its name is a link (then the link rule decides where it leads).
struct ListedFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool is_link = false;
};

struct WalkLevel {
  uint8_t state = kLevelNew;
  int8_t depth = 0;  // below the directory matching the pattern; -1 above it
  uint32_t index = 0;               // next name to hand out (a directory may hold more than 65,535)
  std::vector<std::string> names;   // sorted, case folded
  std::vector<ListedFile> listed;   // of each file name, in the same order
  std::string directory;            // ends in a separator, or "x:"
  // The directory itself, held from its first listing: the start directory
  // opened as typed, every other one relative to its parent without
  // following links. Its files are opened and written relative to it.
  std::shared_ptr<DirectoryHandle> handle;
  // The subdirectories the listing of its files saw (directories, not
  // links), kept for state 2 so the directory is read once.
  bool subdirectories_seen = false;
  std::vector<std::string> subdirectories;
};

// Listings of start directories kept for literal names (no '*' or '?')
// that are not there as typed: a later name in the same directory is
// matched against the kept listing, by its name with case folded, so a
// list of names costs one listing per directory and one lookup a name.
struct LiteralListing {
  std::shared_ptr<DirectoryHandle> handle;  // the directory, opened once
  FileIdentity identity;                    // of that open directory
  bool listed = false;
  std::vector<DirectoryEntry> entries;
  std::unordered_map<std::string, std::vector<size_t>> by_folded_name;
};

// A literal name looked up before its specification is expanded (to tell
// whether the files still being written can touch it): the expansion
// takes this entry, found in this directory, instead of a second lookup.
struct LiteralLookAhead {
  const FileSetEntry* entry = nullptr;  // none when null
  std::string directory;                // the start directory, as typed
  std::shared_ptr<DirectoryHandle> handle;
  DirectoryEntry found;
};

struct ExcludeRecord {
  int16_t flags = 0;
  std::string drive, directory, name;
};

// The walk's state. Invariants: level < 0 means the current specification
// is over; levels[0..level] is the path being walked.
struct FileSet {
  std::string path;           // the file just found (also scratch)
  std::string specification;  // text of the current i entry, drive included
  std::string drive;          // of the specification: "x:" or empty
  std::string directory_pattern;
  std::string name_pattern;
  const FileSetEntry* entry = nullptr;  // the i entry being expanded
  uint8_t depth_limit = 0;
  uint8_t found = 0;
  std::vector<WalkLevel> levels;
  int16_t level = -1;
  std::vector<ExcludeRecord> excludes;
  std::map<std::string, LiteralListing> literal_listings;  // by directory as typed
  LiteralLookAhead look_ahead;
  size_t next_entry = 0;                // the first entry not yet passed
  std::vector<size_t> exclude_entries;  // the exclude entries passed, in order
  std::string found_name;  // entry name of the file just found
  std::shared_ptr<DirectoryHandle> found_directory;  // and its directory
  ListedFile found_listed;                           // and what it was
};

extern FileSet g_file_set;

void ResetFileSet();

// Prepares the walk of the next input specification of the entry list
// (g_command_line.entries): level 0 holds its start directory, level index
// 0. Returns 0, or -1 when none is left (the list is then emptied and the
// input count set to 0).
[[nodiscard]] int NextSpecification();

// Looks up the literal name (no '*' or '?') of the input entry, whose
// start directory as typed is directory, in that directory opened once and
// kept: *found is the entry as typed (status.exists false when there is
// none) and *identity the directory's. The entry is kept for the
// expansion of that specification, which then looks the name up no more;
// ForgetLiteralLookAhead drops it (when the run waits for its files
// before the expansion, what the name holds is looked up again).
[[nodiscard]] Status LookUpLiteralNameAhead(const FileSetEntry& entry, const std::string& directory,
                                            std::string_view name, DirectoryEntry* found,
                                            FileIdentity* identity);
void ForgetLiteralLookAhead();

enum class NextFileResult {
  kFound,      // g_file_set.path holds a file; found flag set
  kExhausted,  // the specification is over; level index -1
  kNotYet,     // 100 names examined without a hit; call again
};
NextFileResult NextFile();

// True when the current specification's user text held the drive (the
// display path then keeps the first two characters of the path).
bool SpecificationHasUserDrive();
// The path to show for g_file_set.path.
std::string DisplayPath();
// Where the file just found lives: its walk level's held directory, its
// entry name and its display path (DisplayPath(), given when known).
FilePlace FoundFilePlace(std::string_view display);
inline FilePlace FoundFilePlace() { return FoundFilePlace(DisplayPath()); }
const ListedFile& FoundFileListing();

}  // namespace vdx
