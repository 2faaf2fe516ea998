// Where a file of the run lives: the held directory, its entry name there
// and the path that names it. A typed path has its directory part resolved
// once, as typed; below it every step is an entry of a held directory.
// Symbolic links are followed by the owner rule (or all of them with /k).
// Used by the walk, the run sequence, the text files and the swap file;
// uses host directory handles and the console for the link report.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/run_state.h"
#include "console/status.h"
#include "host/directory_handle.h"

namespace vdx {

struct FilePlace {
  std::shared_ptr<DirectoryHandle> directory;  // held; null: not placed
  std::string directory_path;  // the path of the directory, with its separator, or empty
  std::string name;            // one component, as found on disk
  bool IsHeld() const { return directory != nullptr; }
  std::string Path() const { return directory_path + name; }
};

// A link that was not followed: its path and its text.
struct LinkRefusal {
  std::string link;
  std::string target;
};

// Links met while following one name, at most (the kernel's own bound).
inline constexpr int kMaxLinkHops = 40;

// Places a typed path: its directory part (everything up to the last '\'
// or '/', or the drive) opened once as typed, links included; the rest is
// the name. kErrFileNotFound when the directory is not there, kErrInvalidName
// when there is no name.
[[nodiscard]] Status PlaceTypedPath(std::string_view path, FilePlace* place);

// Follows the entry at *place through any symbolic links, each step opened
// without following links: a link is followed only when the process's
// user or the owner of what it leads to owns it (every link with
// every_link); the rule is applied at each link met, checked on what was
// opened. On kOk *place is an entry that is not a link (it may not exist)
// and *status its status. A refused link is kErrAccess with *refusal set;
// other failures leave refusal empty.
[[nodiscard]] Status FollowLinks(FilePlace* place, bool every_link, FileStatus* status,
                                 LinkRefusal* refusal);

// The run's record of the files it reached and made (g_run.reached), by
// device and inode. Recording a known file keeps its first path and adds
// the written mark.
// The first path and written bit of a recorded identity; false when the
// run has not reached it.
bool FindReachedFile(const FileIdentity& identity, ReachedFile* found);
void RecordReachedFile(const FileIdentity& identity, std::string_view path, bool written);
// Records a known identity reached by path (not written) unless the run
// reached it before: then false, with *first its first path and written
// bit, and the record unchanged. One lookup either way.
bool RecordFirstReach(const FileIdentity& identity, std::string_view path, ReachedFile* first);
// Records a file this run has just made (an output, a swap file) by the
// path it is known by, written. Whatever the record held under its number
// was a file that is gone (a file system hands freed numbers out again):
// the entry is the new file's, under this path.
void RecordMadeFile(const FileIdentity& identity, std::string_view path);

// Reports a refused link on the screen, in the log and on standard error.
void ReportLinkRefusal(const LinkRefusal& refusal);

}  // namespace vdx
