// libgit2, loaded the first time a run needs it: the ignore rules of /g
// and the patches of /u:. Every other run starts without it and without
// the twenty libraries it brings, which were most of the start-up of a
// short run. Its functions are called through the table below. Used by
// the git work trees and the unified diffs.
#pragma once

#include <git2.h>

#include <string>

namespace vdx {

// The functions of libgit2 this program calls.
struct GitLibrary {
  decltype(&::git_libgit2_init) libgit2_init = nullptr;
  decltype(&::git_libgit2_shutdown) libgit2_shutdown = nullptr;
  decltype(&::git_error_last) error_last = nullptr;
  decltype(&::git_buf_dispose) buf_dispose = nullptr;
  decltype(&::git_repository_discover) repository_discover = nullptr;
  decltype(&::git_repository_open) repository_open = nullptr;
  decltype(&::git_repository_workdir) repository_workdir = nullptr;
  decltype(&::git_repository_index) repository_index = nullptr;
  decltype(&::git_repository_free) repository_free = nullptr;
  decltype(&::git_index_find_prefix) index_find_prefix = nullptr;
  decltype(&::git_index_get_bypath) index_get_bypath = nullptr;
  decltype(&::git_index_free) index_free = nullptr;
  decltype(&::git_ignore_path_is_ignored) ignore_path_is_ignored = nullptr;
  decltype(&::git_diff_options_init) diff_options_init = nullptr;
  decltype(&::git_patch_from_buffers) patch_from_buffers = nullptr;
  decltype(&::git_patch_to_buf) patch_to_buf = nullptr;
  decltype(&::git_patch_free) patch_free = nullptr;
};

// Where the library is looked for: the name the build found it under
// (its soname), searched for as the system's loader searches for the
// libraries a program is linked with. A test may name another.
struct GitLibraryPlace {
  std::string name;
};
extern GitLibraryPlace g_git_library_place;
void ResetGitLibraryPlace();

// The library, loaded once and kept for the life of the process; null,
// with *reason saying why, when it cannot be loaded or lacks a function
// (tried again at the next call).
const GitLibrary* LoadGitLibrary(std::string* reason);

// The message of libgit2's last error, or "unknown error".
std::string LastGitError(const GitLibrary& git);

}  // namespace vdx
