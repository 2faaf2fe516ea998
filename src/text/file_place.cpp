// Placing files in held directories and following links by the owner
// rule. The rule is the kernel's protected_symlinks turned to the target:
// a link is followed when it belongs to the user running the program or to
// the owner of what it leads to, so a link that one user plants in that
// user's own tree does not lead a root run to root's files. Used by the
// walk, the run sequence and the text files; uses host directory handles.
#include "text/file_place.h"

#include <vector>

#include "console/console.h"
#include "console/messages.h"

namespace vdx {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The components of a link's text ('/' alone separates: a link is the
// host's own text), without empty ones and ".".
std::vector<std::string> LinkComponents(std::string_view text) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return parts;
}

Status Follow(FilePlace* place, bool every_link, int* hops, FileStatus* status,
              LinkRefusal* refusal);

// One directory step of a link's text from *at: ".." or an entry, itself
// followed when it is a link.
Status StepInto(FilePlace* at, const std::string& part, bool every_link, int* hops,
                LinkRefusal* refusal) {
  auto next = std::make_shared<DirectoryHandle>();
  if (part == "..") {
    if (OpenParentDirectory(*at->directory, next.get()) != kOk) return kErrFileNotFound;
    at->directory = std::move(next);
    at->directory_path += "../";
    return kOk;
  }
  FilePlace entry{at->directory, at->directory_path, part};
  FileStatus status;
  if (Status st = Follow(&entry, every_link, hops, &status, refusal); st != kOk) return st;
  if (!status.is_directory || OpenSubdirectory(*entry.directory, entry.name, next.get()) != kOk)
    return kErrFileNotFound;
  at->directory = std::move(next);
  at->directory_path = entry.Path() + "/";
  return kOk;
}

Status Follow(FilePlace* place, bool every_link, int* hops, FileStatus* status,
              LinkRefusal* refusal) {
  if (GetFileStatusAt(*place->directory, place->name, status) != kOk) return kErrAccess;
  if (!status->is_symlink) return kOk;
  if (++*hops > kMaxLinkHops) return kErrFileNotFound;
  const uint32_t link_owner = status->owner;
  std::string text;
  if (Status st = ReadLinkAt(*place->directory, place->name, &text); st != kOk)
    return st == kHostFileNotFound ? kErrFileNotFound : kErrAccess;
  std::vector<std::string> parts = LinkComponents(text);
  // A link to a directory (or to "..") names no file to edit.
  if (parts.empty() || parts.back() == ".." || text.back() == '/') return kErrFileNotFound;

  FilePlace target{place->directory, place->directory_path, ""};
  if (text[0] == '/') {
    auto root = std::make_shared<DirectoryHandle>();
    if (OpenRootDirectory(root.get()) != kOk) return kErrAccess;
    target.directory = std::move(root);
    target.directory_path = "/";
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (Status st = StepInto(&target, parts[i], every_link, hops, refusal); st != kOk) return st;
  }
  target.name = parts.back();
  FileStatus reached;
  if (Status st = Follow(&target, every_link, hops, &reached, refusal); st != kOk) return st;
  const bool allowed = every_link || link_owner == EffectiveUserId() ||
                       (reached.exists && link_owner == reached.owner);
  if (!allowed) {
    refusal->link = place->Path();
    refusal->target = text;
    return kErrAccess;
  }
  *place = std::move(target);
  *status = reached;
  return kOk;
}

}  // namespace

Status PlaceTypedPath(std::string_view path, FilePlace* place) {
  *place = FilePlace{};
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;
  std::string_view directory = path.substr(0, cut);
  std::string_view name = path.substr(cut);
  if (name.empty() || name == "." || name == "..") return kErrInvalidName;
  auto held = std::make_shared<DirectoryHandle>();
  Status st = OpenDirectoryAsTyped(directory, held.get());
  if (st != kOk) return st == kHostFileNotFound ? kErrFileNotFound : kErrAccess;
  place->directory = std::move(held);
  place->directory_path.assign(directory);
  place->name.assign(name);
  return kOk;
}

Status FollowLinks(FilePlace* place, bool every_link, FileStatus* status,
                   LinkRefusal* refusal) {
  *refusal = LinkRefusal{};
  int hops = 0;
  FilePlace at = *place;
  Status st = Follow(&at, every_link, &hops, status, refusal);
  if (st == kOk) *place = std::move(at);
  return st;
}

namespace {

// The path of a record's entry.
std::string_view ReachedPath(const ReachedFiles& reached, uint32_t entry) {
  return reached.paths.c_str() + reached.path_starts[entry];
}

// Adds path to the record's paths; where it starts.
uint32_t AddReachedPath(ReachedFiles& reached, std::string_view path) {
  const auto start = static_cast<uint32_t>(reached.paths.size());
  reached.paths.append(path);
  reached.paths.push_back('\0');
  return start;
}

// The entry of identity, made (with path, not written) when there was
// none; *added says which.
uint32_t ReachedEntry(ReachedFiles& reached, const FileIdentity& identity, std::string_view path,
                      bool* added) {
  const auto [at, made] = reached.files.try_emplace(
      {identity.device, identity.inode}, static_cast<uint32_t>(reached.path_starts.size()));
  *added = made;
  if (made) {
    reached.path_starts.push_back(AddReachedPath(reached, path));
    reached.written.push_back(false);
  }
  return at->second;
}

}  // namespace

bool FindReachedFile(const FileIdentity& identity, ReachedFile* found) {
  if (!identity.known) return false;
  const ReachedFiles& reached = g_run.reached;
  auto at = reached.files.find({identity.device, identity.inode});
  if (at == reached.files.end()) return false;
  found->path.assign(ReachedPath(reached, at->second));
  found->written = reached.written[at->second];
  return true;
}

void RecordReachedFile(const FileIdentity& identity, std::string_view path, bool written) {
  if (!identity.known) return;
  ReachedFiles& reached = g_run.reached;
  bool added = false;
  const uint32_t entry = ReachedEntry(reached, identity, path, &added);
  if (written && !reached.written[entry] && reached.log_written)
    reached.written_log.emplace_back(identity.device, identity.inode);
  if (written) reached.written[entry] = true;
}

bool RecordFirstReach(const FileIdentity& identity, std::string_view path, ReachedFile* first) {
  if (!identity.known) return true;
  ReachedFiles& reached = g_run.reached;
  bool added = false;
  const uint32_t entry = ReachedEntry(reached, identity, path, &added);
  if (added) return true;
  first->path.assign(ReachedPath(reached, entry));
  first->written = reached.written[entry];
  return false;
}

void RecordMadeFile(const FileIdentity& identity, std::string_view path) {
  if (!identity.known) return;
  ReachedFiles& reached = g_run.reached;
  bool added = false;
  const uint32_t entry = ReachedEntry(reached, identity, path, &added);
  // A number recorded under another path was a file that is gone.
  if (!added && ReachedPath(reached, entry) != path)
    reached.path_starts[entry] = AddReachedPath(reached, path);
  reached.written[entry] = true;
  if (reached.log_written) reached.written_log.emplace_back(identity.device, identity.inode);
}

void ReportLinkRefusal(const LinkRefusal& refusal) {
  ClearLine();
  uint8_t screen = SetScreenSwitch(1);
  uint8_t log = SetLogSwitch(1);
  (void)PrintErrorText(kLinkSkippedText, FileName{refusal.link}, FileName{refusal.target});
  (void)SetLogSwitch(log);
  (void)SetScreenSwitch(screen);
}

}  // namespace vdx
