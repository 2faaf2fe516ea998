// Loading libgit2 on first use (dlopen) and finding its functions.
#include "host/git_library.h"

#include <dlfcn.h>

#include <utility>

#ifndef VDX_LIBGIT2_NAME
// Binds libgit2 at run time and hands callers one process-wide function table. A load opens the
// library under the current place name, looks up every symbol into a local table, and publishes
// that table only when none is missing. Later calls under the same name return the cached table
// without touching the loader. Nothing here starts libgit2, so callers run libgit2_init through
// the table first. The cache has no lock.
#define VDX_LIBGIT2_NAME "libgit2.so"
#endif

namespace vdx {

GitLibraryPlace g_git_library_place{VDX_LIBGIT2_NAME};

void ResetGitLibraryPlace() { g_git_library_place = GitLibraryPlace{VDX_LIBGIT2_NAME}; }

namespace {

struct LoadedGitLibrary {
  void* handle = nullptr;
  std::string name;  // what handle was loaded as
  GitLibrary functions;
};
// The single slot behind every pointer LoadGitLibrary returns; loading under another name rewrites
// the table in place, so pointers handed out earlier then see the new functions.
LoadedGitLibrary g_loaded_git;

template <typename Function>
bool Find(void* handle, const char* symbol, Function* function, std::string* missing) {
  *function = reinterpret_cast<Function>(::dlsym(handle, symbol));
  // Keeps the first absent symbol only: if the 3rd and 7th lookups fail, the reason names the 3rd.
  if (*function == nullptr && missing->empty()) *missing = symbol;
  return *function != nullptr;
}

}  // namespace

const GitLibrary* LoadGitLibrary(std::string* reason) {
  LoadedGitLibrary& loaded = g_loaded_git;
  const std::string& name = g_git_library_place.name;
  if (loaded.handle != nullptr && loaded.name == name) return &loaded.functions;
  // RTLD_NOW makes unresolved symbols fail here, with a reason, rather than at some later call;
  // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded afterwards.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror clears it, so the text is fetched once and kept.
    const char* error = ::dlerror();
    *reason = error != nullptr ? error : name + ": cannot be loaded";
    return nullptr;
  }
  GitLibrary f;
  std::string missing;
  Find(handle, "git_libgit2_init", &f.libgit2_init, &missing);
  Find(handle, "git_libgit2_shutdown", &f.libgit2_shutdown, &missing);
  Find(handle, "git_error_last", &f.error_last, &missing);
  Find(handle, "git_buf_dispose", &f.buf_dispose, &missing);
  Find(handle, "git_repository_discover", &f.repository_discover, &missing);
  Find(handle, "git_repository_open", &f.repository_open, &missing);
  Find(handle, "git_repository_workdir", &f.repository_workdir, &missing);
  Find(handle, "git_repository_index", &f.repository_index, &missing);
  Find(handle, "git_repository_free", &f.repository_free, &missing);
  Find(handle, "git_index_find_prefix", &f.index_find_prefix, &missing);
  Find(handle, "git_index_get_bypath", &f.index_get_bypath, &missing);
  Find(handle, "git_index_free", &f.index_free, &missing);
  Find(handle, "git_ignore_path_is_ignored", &f.ignore_path_is_ignored, &missing);
  Find(handle, "git_diff_options_init", &f.diff_options_init, &missing);
  Find(handle, "git_patch_from_buffers", &f.patch_from_buffers, &missing);
  Find(handle, "git_patch_to_buf", &f.patch_to_buf, &missing);
  Find(handle, "git_patch_free", &f.patch_free, &missing);
  if (!missing.empty()) {
    ::dlclose(handle);
    *reason = name + ": has no " + missing;
    return nullptr;
  }
  // A library loaded before under another name stays loaded: what was
  // made with it (open repositories) may still be in use.
  loaded.handle = handle;
  loaded.name = name;
  loaded.functions = f;
  return &loaded.functions;
}

// Needs a table from a successful load, as error_last is called unchecked. The text is copied
// because libgit2 owns the original.
std::string LastGitError(const GitLibrary& git) {
  const git_error* error = git.error_last();
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace vdx
