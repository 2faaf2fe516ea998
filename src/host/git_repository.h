// The ignore rules of git work trees, for the file set's /g: which names
// of a directory git ignores (.gitignore files at every level,
// .git/info/exclude, the user's global excludes) and which it tracks.
// Used by the file set; the only code that opens repositories (libgit2).
#pragma once

#include <string>
#include <string_view>

#include "host/host_status.h"

namespace vdx {

// What git says about one directory of the walk.
struct GitDirectory {
  int repository = -1;  // index into the open repositories; -1 none
  std::string prefix;   // the directory relative to the work tree, "" or "x/y/"
};

// Finds the work tree that holds directory (a system path). Outside a work
// tree (or in a bare repository) *found has no repository and kHostOk is
// returned. A repository that libgit2 cannot open gives kHostAccess once,
// with libgit2's reason and the repository's path in *reason; later
// directories of it are then outside any work tree.
[[nodiscard]] Status FindGitDirectory(std::string_view directory,
                                      GitDirectory* found, std::string* reason);

// True when git would leave name (an entry of the directory) out of
// `git ls-files --cached --others --exclude-standard`: it is ignored and
// nothing of it is tracked, or it is the repository's own .git.
bool IsIgnoredByGit(const GitDirectory& directory, std::string_view name,
                    bool is_directory);

// Closes every open repository and libgit2 itself (end of run, tests).
void CloseGitRepositories();

}  // namespace vdx
