// Input file set expansion: path split, wildcard matcher and the directory
// walk over the file-set entries of the command line. Called by the run
// sequence (NextSpecification, NextFile) and the command line (SplitPath).
// Lists directories through host/file_system; leaves out the file that
// /u writes its patch to; reads g_run's attribute masks
// and stop-search flag; reports bad specifications through PrintMessage.
#include "startup/file_set.h"

#include <algorithm>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "host/file_system.h"
#include "host/git_repository.h"
#include "startup/command_line.h"
#include "text/patch_output.h"
#include "text/text_buffer.h"
#include "text/text_rule.h"

namespace vdx {

FileSet g_file_set;

namespace {

// Names handed out by one NextFile call before it returns without a file.
constexpr int kNameBudget = 100;

// The first call of NextSpecification takes the depth the parse left: the
// last s entry on the whole command line.
bool g_depth_taken = false;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool SameChar(char a, char b) {
  if (IsSeparator(a) && IsSeparator(b)) return true;
  return FoldCase(a) == FoldCase(b);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ".*" followed by the end of the pattern or a separator.
bool IsDotStarTail(std::string_view p, size_t i) {
  return i + 1 < p.size() && p[i] == '.' && p[i + 1] == '*' &&
         (i + 2 == p.size() || IsSeparator(p[i + 2]));
}

int Match(std::string_view t, size_t ti, std::string_view p, size_t pi);

// The pattern at pi follows a '*' that has been passed.
int MatchAfterStar(std::string_view t, size_t ti, std::string_view p, size_t pi) {
  if (IsDotStarTail(p, pi)) ++pi;  // "*.*" acts as "*"
  if (pi == p.size()) return 0;
  if (p[pi] == '?' || p[pi] == '*') {
    for (size_t s = ti;; ++s) {
      int r = Match(t, s, p, pi);
      if (r <= 0) return r;
      if (s == t.size()) return -1;
    }
  }
  for (size_t s = ti; s < t.size(); ++s) {
    if (!SameChar(t[s], p[pi])) continue;
    int r = Match(t, s + 1, p, pi + 1);
    if (r <= 0) return r;
  }
  return -1;
}

int Match(std::string_view t, size_t ti, std::string_view p, size_t pi) {
  while (true) {
    if (pi == p.size()) return ti == t.size() ? 0 : 1;
    char pc = p[pi];
    if (pc == '.' && !(ti < t.size() && t[ti] == '.') && IsDotStarTail(p, pi)) {
      bool at_end = pi + 2 == p.size();
      if (at_end ? ti == t.size() : (ti < t.size() && IsSeparator(t[ti]))) {
        pc = '*';  // a name without extension matches "name.*"
        ++pi;
      }
    }
    if (pc == '*') return MatchAfterStar(t, ti, p, pi + 1);
    if (ti == t.size()) return -1;
    if (pc != '?' && !SameChar(pc, t[ti])) return 2;
    ++ti;
    ++pi;
  }
}

bool LessFolded(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
    unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names differing only in case: a fixed order
}

void SortNames(std::vector<std::string>& names) {
  if (names.size() >= 2) std::sort(names.begin(), names.end(), LessFolded);
}

std::string DirectoryPart(std::string_view path) {
  std::string drive, directory, name;
  (void)SplitPath(path, &drive, &directory, &name);
  return directory;
}

bool DriveMatches(const ExcludeRecord& record, std::string_view file_drive) {
  if (record.drive.empty()) return true;
  // A path without a drive lies on the current drive.
  char file_letter = file_drive.empty() ? g_run.current_drive : file_drive[0];
  return FoldCase(record.drive[0]) == FoldCase(file_letter);
}

bool IsExcludedFile(std::string_view path) {
  if (g_file_set.excludes.empty()) return false;
  std::string drive, directory, name;
  (void)SplitPath(path, &drive, &directory, &name);
  for (const ExcludeRecord& record : g_file_set.excludes) {
    if (!DriveMatches(record, drive)) continue;
    bool record_has_dir = (record.flags & kPathDirectory) != 0;
    if (record_has_dir && !directory.empty() &&
        MatchWildcard(directory, record.directory) != 0)
      continue;
    if (record.flags & kPathName) {
      if (MatchWildcard(name, record.name) != 0) continue;
    } else if (!(record_has_dir && !directory.empty())) {
      continue;
    }
    return true;
  }
  return false;
}

bool IsExcludedDirectory(std::string_view path) {
  std::string drive, directory, name;
  (void)SplitPath(path, &drive, &directory, &name);
  for (const ExcludeRecord& record : g_file_set.excludes) {
    if (record.flags & kPathName) continue;
    if (!DriveMatches(record, drive)) continue;
    if ((record.flags & kPathDirectory) && !directory.empty() &&
        MatchWildcard(directory, record.directory) != 0)
      continue;
    return true;
  }
  return false;
}

bool PassesAttributeFilter(uint8_t attributes) {
  uint8_t a = attributes & 0x7F;
  if ((a & (kAttrReadOnly | kAttrHidden | kAttrSystem)) == 0) a |= kAttrNormal;
  return (a & g_run.excluded_attributes) == 0 &&
         (a & g_run.required_attributes) == g_run.required_attributes;
}

// The binary pseudo-bit of a file: its first block read (read-only) and
// judged by the text rule. A file that is not regular or cannot be read is
// not binary; opening it later reports the problem.
uint8_t BinaryBit(const WalkLevel& level, const DirectoryEntry& entry) {
  if (!entry.status.is_regular) return 0;
  FileHandle file;
  FileIdentity identity;
  // A link is read through only to judge it; whether it is followed for
  // editing is decided when the file is reached.
  Status opened = entry.status.is_symlink
                      ? OpenFileForReading(level.directory + entry.name, &file)
                      : OpenRegularFileAt(*level.handle, entry.name, &file, &identity);
  if (opened != kOk) return 0;
  uint8_t sample[kReadPiece];
  size_t got = 0;
  Status st = ReadFile(file, sample, sizeof sample, &got);
  (void)CloseFile(file);
  if (st != kOk) return 0;
  return IsTextSample(sample, got) ? 0 : kAttrBinary;
}

// /g: what git says about the level's directory; a repository that cannot
// be read is reported once and the walk goes on without its rules.
GitDirectory GitDirectoryOf(const WalkLevel& level) {
  GitDirectory git;
  if (!g_run.git_ignore) return git;
  std::string reason;
  if (FindGitDirectory(level.directory, &git, &reason) != kOk) {
    uint8_t screen = SetScreenSwitch(1);
    (void)PrintMessage(kGitUnreadableText, reason);
    (void)SetScreenSwitch(screen);
    g_run.repository_warning = true;
  }
  return git;
}

void EndWalk() {
  g_file_set.levels.clear();
  g_file_set.found_directory.reset();
  g_file_set.level = -1;
  g_file_set.excludes.clear();
}

void DropLevel() {
  g_file_set.levels.pop_back();
  g_file_set.level = static_cast<int16_t>(g_file_set.levels.size()) - 1;
}

// The start directory is opened as typed, once; a level below it was
// opened by its parent when the walk entered it.
bool HoldDirectory(WalkLevel& level) {
  if (level.handle) return true;
  auto handle = std::make_shared<DirectoryHandle>();
  if (OpenDirectoryAsTyped(level.directory, handle.get()) != kOk) return false;
  level.handle = std::move(handle);
  return true;
}

// Directories whose listing is kept at a time, at most.
constexpr size_t kKeptListings = 16;

bool IsLiteralName(std::string_view pattern) {
  return pattern.find_first_of("*?") == std::string_view::npos;
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The start directory of literal names, opened once as typed and kept;
// null when it cannot be opened.
LiteralListing* KeptLiteralListing(const std::string& directory) {
  std::map<std::string, LiteralListing>& kept = g_file_set.literal_listings;
  auto at = kept.find(directory);
  if (at == kept.end()) {
    if (kept.size() >= kKeptListings) kept.clear();
    LiteralListing listing;
    listing.handle = std::make_shared<DirectoryHandle>();
    if (OpenDirectoryAsTyped(directory, listing.handle.get()) != kOk) return nullptr;
    (void)GetOpenFileIdentity(listing.handle->fd, &listing.identity);
    at = kept.emplace(directory, std::move(listing)).first;
  }
  return &at->second;
}

// The start level of a literal name: the name as typed costs one lookup
// (none when it was looked up ahead); only when it is not there is the
// directory listed (once, kept for the later names in it) for the names
// that match it with case folded.
std::vector<DirectoryEntry> LiteralEntries(WalkLevel& level) {
  LiteralLookAhead ahead = std::move(g_file_set.look_ahead);
  g_file_set.look_ahead = LiteralLookAhead{};
  if (ahead.entry != nullptr && ahead.entry == g_file_set.entry &&
      ahead.directory == level.directory && ahead.found.name == g_file_set.name_pattern &&
      ahead.found.status.exists) {
    level.handle = std::move(ahead.handle);
    return {std::move(ahead.found)};
  }
  LiteralListing* kept = KeptLiteralListing(level.directory);
  if (kept == nullptr) return {};
  LiteralListing& listing = *kept;
  level.handle = listing.handle;
  DirectoryEntry entry;
  if (GetDirectoryEntryAt(*listing.handle, g_file_set.name_pattern, &entry) != kOk) return {};
  if (entry.status.exists) return {std::move(entry)};
  if (!listing.listed) {
    listing.listed = true;
    if (ListDirectoryAt(*listing.handle, &listing.entries) != kOk) listing.entries.clear();
    for (size_t i = 0; i < listing.entries.size(); ++i)
      listing.by_folded_name[Folded(listing.entries[i].name)].push_back(i);
  }
  std::vector<DirectoryEntry> matches;
  auto same = listing.by_folded_name.find(Folded(g_file_set.name_pattern));
  if (same != listing.by_folded_name.end())
    for (size_t i : same->second) matches.push_back(listing.entries[i]);
  return matches;
}

// State 0: the level's files that pass the name pattern and the filter.
void ListFiles(WalkLevel& level) {
  std::vector<DirectoryEntry> entries;
  // A filter that asks whether a file is read-only (or normal, which is
  // not read-only) needs each file's mode; otherwise the listing tells a
  // regular file's kind and identity without a status call each.
  const ListingDetail detail =
      ((g_run.required_attributes | g_run.excluded_attributes) & (kAttrReadOnly | kAttrNormal)) != 0
          ? ListingDetail::kFullStatus
          : ListingDetail::kKindAndIdentity;
  bool whole_listing = false;
  if (&level == &g_file_set.levels.front() && IsLiteralName(g_file_set.name_pattern)) {
    entries = LiteralEntries(level);
  } else if (!HoldDirectory(level) || ListDirectoryAt(*level.handle, &entries, detail) != kOk) {
    entries.clear();
  } else {
    whole_listing = true;
  }
  std::vector<std::pair<std::string, ListedFile>> files;
  const bool ask_binary =
      ((g_run.required_attributes | g_run.excluded_attributes) & kAttrBinary) != 0;
  const GitDirectory git = GitDirectoryOf(level);
  // State 2 takes its subdirectories from this listing when it is one of
  // the whole directory.
  level.subdirectories.clear();
  level.subdirectories_seen = whole_listing;
  for (const DirectoryEntry& entry : entries) {
    if (entry.status.exists && entry.status.is_directory && !entry.status.is_symlink &&
        level.subdirectories_seen)
      level.subdirectories.push_back(entry.name);
    if (!entry.status.exists || entry.status.is_directory) continue;
    if (MatchWildcard(entry.name, g_file_set.name_pattern) != 0) continue;
    // What the run itself writes, the patch and the log, is not its input.
    if (IsPatchOutputFile(entry.status) || IsLogFile(entry.status)) continue;
    uint8_t attributes = entry.status.attributes;
    // A file that fails whatever its content is never opened.
    if (!PassesAttributeFilter(attributes) &&
        !PassesAttributeFilter(static_cast<uint8_t>(attributes | kAttrBinary)))
      continue;
    if (ask_binary) attributes |= BinaryBit(level, entry);
    if (!PassesAttributeFilter(attributes)) continue;
    if (IsIgnoredByGit(git, entry.name, false)) continue;
    files.push_back({entry.name, {entry.status.device, entry.status.inode,
                                  entry.status.is_symlink}});
  }
  if (files.size() >= 2)
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return LessFolded(a.first, b.first); });
  level.names.clear();
  level.listed.clear();
  level.names.reserve(files.size());
  level.listed.reserve(files.size());
  for (auto& [name, listed] : files) {
    level.names.push_back(std::move(name));
    level.listed.push_back(listed);
  }
  level.index = 0;
}

// State 2: the subdirectories worth descending into. Links to directories
// are never followed; hidden directories only when hidden files pass.
void ListDirectories(WalkLevel& level) {
  std::vector<std::string> entries;
  if (level.subdirectories_seen) {
    entries = std::move(level.subdirectories);
    level.subdirectories_seen = false;
  } else if (!HoldDirectory(level) || ListSubdirectoriesAt(*level.handle, &entries) != kOk) {
    entries.clear();
  }
  level.names.clear();
  bool skip_hidden = (g_run.excluded_attributes & kAttrHidden) != 0;
  const GitDirectory git = GitDirectoryOf(level);
  for (const std::string& name : entries) {
    if (skip_hidden && !name.empty() && name[0] == '.') continue;
    if (level.depth < 0) {
      int r = MatchWildcard(DirectoryPart(level.directory + name + "/"),
                            g_file_set.directory_pattern);
      if (r > 0) continue;
    }
    if (IsIgnoredByGit(git, name, true)) continue;
    level.names.push_back(name);
  }
  SortNames(level.names);
  level.index = 0;
}

}  // namespace

Status LookUpLiteralNameAhead(const FileSetEntry& entry, const std::string& directory,
                              std::string_view name, DirectoryEntry* found,
                              FileIdentity* identity) {
  g_file_set.look_ahead = LiteralLookAhead{};
  LiteralListing* kept = KeptLiteralListing(directory);
  if (kept == nullptr) return kErrFileNotFound;
  Status st = GetDirectoryEntryAt(*kept->handle, name, found);
  if (st != kOk) return st;
  *identity = kept->identity;
  g_file_set.look_ahead.entry = &entry;
  g_file_set.look_ahead.directory = directory;
  g_file_set.look_ahead.handle = kept->handle;
  g_file_set.look_ahead.found = *found;
  return kOk;
}

void ForgetLiteralLookAhead() { g_file_set.look_ahead = LiteralLookAhead{}; }

void ResetFileSet() {
  g_file_set = FileSet{};
  g_depth_taken = false;
}

// path -> [letter ':'] { component sep } [name]
int16_t SplitPath(std::string_view text, std::string* drive,
                  std::string* directory, std::string* name) {
  drive->clear();
  directory->clear();
  name->clear();
  int16_t flags = 0;
  size_t i = 0;
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == ':') {
    drive->assign(text.substr(0, 2));
    flags |= kPathDrive;
    i = 2;
  }
  size_t component = i;
  for (; i < text.size(); ++i) {
    if (text[i] == '*') flags |= kPathStar;
    if (IsSeparator(text[i])) {
      if (directory->size() + (i + 1 - component) > kMaxDirectoryPart) return -1;
      directory->append(text.substr(component, i + 1 - component));
      flags |= kPathDirectory;
      component = i + 1;
    }
  }
  std::string_view rest = text.substr(component);
  if (rest.find('*') != std::string_view::npos) flags |= kPathNameStar;
  if (!rest.empty()) {
    flags |= kPathName;
    if (rest.size() > kMaxNamePart) return -1;
    name->assign(rest);
  }
  return flags;
}

// pattern -> { '*' | '?' | '.*' | char }   ('.*' also matches no extension)
int MatchWildcard(std::string_view text, std::string_view pattern) {
  return Match(text, 0, pattern, 0);
}

int NextSpecification() {
  std::vector<FileSetEntry>& entries = g_command_line.entries;
  if (!g_depth_taken) {
    g_depth_taken = true;
    for (const FileSetEntry& e : entries)
      if (e.kind == kEntryDepth) g_file_set.depth_limit = e.flags;
  }
  EndWalk();
  while (true) {
    FileSetEntry* input = nullptr;
    // Each entry is passed once: a list of names stays linear.
    size_t& at = g_file_set.next_entry;
    for (; at < entries.size() && input == nullptr; ++at) {
      FileSetEntry& e = entries[at];
      if (e.kind == 0 || (e.kind == kEntryInput && e.consumed)) continue;
      if (e.kind == kEntryDepth) {
        g_file_set.depth_limit = e.flags;
        e.kind = 0;
      } else if (e.kind == kEntryResetExcludes) {
        for (size_t j = 0; j <= at; ++j)
          if (entries[j].kind == kEntryExclude ||
              entries[j].kind == kEntryResetExcludes)
            entries[j].kind = 0;
        g_file_set.exclude_entries.clear();
      } else if (e.kind == kEntryExclude) {
        g_file_set.exclude_entries.push_back(at);
      } else if (e.kind == kEntryInput) {
        input = &e;
      }
    }
    if (input == nullptr) {
      g_file_set.next_entry = 0;
      g_file_set.exclude_entries.clear();
      entries.clear();
      g_command_line.input_count = 0;
      g_file_set.entry = nullptr;
      return -1;
    }
    input->consumed = true;
    g_file_set.entry = input;
    g_file_set.specification = input->text;
    if (SplitPath(input->text, &g_file_set.drive, &g_file_set.directory_pattern,
                  &g_file_set.name_pattern) < 0) {
      (void)PrintErrorMessage(kErrInvalidFilename, input->text);
      continue;
    }

    // Start directory: the components before the first one with a wildcard.
    const std::string& pattern = g_file_set.directory_pattern;
    std::string start = g_file_set.drive;
    bool wildcard_directory = false;
    size_t component = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (!IsSeparator(pattern[i])) continue;
      std::string_view part(pattern.data() + component, i + 1 - component);
      if (part.find_first_of("*?") != std::string_view::npos) {
        wildcard_directory = true;
        break;
      }
      start.append(part);
      component = i + 1;
    }
    g_file_set.path = start;

    for (size_t i : g_file_set.exclude_entries) {
      const FileSetEntry& e = entries[i];
      if (e.kind != kEntryExclude) continue;
      ExcludeRecord record;
      record.flags = SplitPath(e.text, &record.drive, &record.directory, &record.name);
      if (record.flags < 0) continue;
      g_file_set.excludes.push_back(std::move(record));
    }

    g_file_set.levels.reserve(5);
    WalkLevel level0;
    level0.depth = wildcard_directory ? -1 : 0;
    level0.directory = start;
    g_file_set.levels.push_back(std::move(level0));
    g_file_set.level = 0;
    return 0;
  }
}

NextFileResult NextFile() {
  FileSet& fs = g_file_set;
  fs.found = 0;
  int budget = kNameBudget;
  while (fs.level >= 0) {
    if (budget <= 0) return NextFileResult::kNotYet;
    WalkLevel& level = fs.levels[static_cast<size_t>(fs.level)];
    switch (level.state) {
      case kLevelNew:
        if (level.depth < 0) {
          level.state = kLevelListDirs;
          break;
        }
        ListFiles(level);
        level.state = level.names.empty() ? kLevelListDirs : kLevelFiles;
        break;
      case kLevelFiles: {
        if (level.index >= level.names.size()) {
          level.names.clear();
          level.listed.clear();
          level.state = kLevelListDirs;
          break;
        }
        fs.found_listed = level.listed[level.index];
        fs.found_name = level.names[level.index++];
        fs.path = level.directory + fs.found_name;
        --budget;
        if (g_run.stop_search) break;
        if (IsExcludedFile(fs.path)) break;
        fs.found_directory = level.handle;
        fs.found = 1;
        return NextFileResult::kFound;
      }
      case kLevelListDirs:
        if (g_run.stop_search ||
            (level.depth >= 0 && level.depth >= fs.depth_limit)) {
          DropLevel();
          break;
        }
        ListDirectories(level);
        if (level.names.empty()) {
          DropLevel();
          break;
        }
        level.state = kLevelDirs;
        break;
      case kLevelDirs: {
        if (level.index >= level.names.size()) {
          DropLevel();
          break;
        }
        fs.path = level.directory + level.names[level.index++] + "/";
        --budget;
        if (g_run.stop_search) break;
        if (IsExcludedDirectory(fs.path)) break;
        WalkLevel child;
        if (level.depth >= 0) {
          child.depth = static_cast<int8_t>(level.depth + 1);
        } else {
          child.depth =
              MatchWildcard(DirectoryPart(fs.path), fs.directory_pattern) == 0 ? 0 : -1;
        }
        child.directory = fs.path;
        // Entered relative to its parent, never through a link: a directory
        // swapped for a link since the listing is left out.
        child.handle = std::make_shared<DirectoryHandle>();
        if (!level.handle ||
            OpenSubdirectory(*level.handle, level.names[level.index - 1], child.handle.get()) != kOk)
          break;
        // The reference `level` dies with the push.
        fs.levels.push_back(std::move(child));
        fs.level = static_cast<int16_t>(fs.levels.size()) - 1;
        break;
      }
      default:
        DropLevel();
        break;
    }
  }
  EndWalk();
  return NextFileResult::kExhausted;
}

bool SpecificationHasUserDrive() {
  return g_file_set.entry != nullptr &&
         (g_file_set.entry->flags & kEntryUserDrive) != 0;
}

const ListedFile& FoundFileListing() { return g_file_set.found_listed; }

FilePlace FoundFilePlace(std::string_view display) {
  FilePlace place;
  place.directory = g_file_set.found_directory;
  place.name = g_file_set.found_name;
  place.directory_path = display.substr(0, display.size() - std::min(display.size(), place.name.size()));
  return place;
}

std::string DisplayPath() {
  if (SpecificationHasUserDrive() || g_file_set.path.size() < 2)
    return g_file_set.path;
  std::string path = g_file_set.path.substr(2);
  // A name of the working directory that itself begins with a drive
  // (c:notes.txt) is shown, and opened, as ./c:notes.txt.
  if (path.size() >= 2 && path[1] == ':') path.insert(0, "./");
  return path;
}

}  // namespace vdx
