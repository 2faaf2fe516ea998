// Ignore rules of git work trees through libgit2: each directory of the
// walk is mapped to the repository that holds it (discovered upwards, each
// repository opened once with its index), and names are asked against its
// ignore rules and its index. Called by the file set for /g.
//
// Invariants: every repository discovered has one row, found by its git
// directory; a row whose open failed has no handle and is never retried,
// so its failure is reported once.
#include "host/git_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"
#include "host/git_library.h"

namespace vdx {

namespace {

struct RepositoryRow {
  git_repository* repository = nullptr;  // nullptr: could not be opened
  git_index* index = nullptr;
  std::string work_tree;                 // absolute, ends in '/'
};

struct GitRepositories {
  const GitLibrary* git = nullptr;  // loaded and started at the first directory asked about
  bool library_started = false;
  bool discovery_failure_reported = false;
  std::vector<RepositoryRow> rows;
  std::unordered_map<std::string, int> by_git_directory;
};

GitRepositories g_git;

std::string LastGitError() { return LastGitError(*g_git.git); }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Why a repository could not be opened. git refuses a repository that
// another user owns unless safe.directory lists it, and libgit2 may then
// give only the reason of its last configuration lookup; the owner is
// named first then.
std::string OpenFailure(const std::string& git_dir) {
  std::string reason = LastGitError();
  struct stat st;
  if (::stat(git_dir.c_str(), &st) == 0 && st.st_uid != ::geteuid())
    reason = "it belongs to another user (git opens such a repository only where "
             "safe.directory names it): " + reason;
  return git_dir + ": " + reason;
}

// Opens the repository whose git directory is git_dir; returns its row.
int OpenRow(const std::string& git_dir, std::string* reason) {
  RepositoryRow row;
  if (g_git.git->repository_open(&row.repository, git_dir.c_str()) != 0) {
    *reason = OpenFailure(git_dir);
    row.repository = nullptr;
  } else if (const char* work_tree = g_git.git->repository_workdir(row.repository)) {
    row.work_tree = work_tree;
    if (!row.work_tree.empty() && row.work_tree.back() != '/') row.work_tree.push_back('/');
    if (g_git.git->repository_index(&row.index, row.repository) != 0) {
      *reason = git_dir + ": " + LastGitError();
      g_git.git->repository_free(row.repository);
      row = RepositoryRow{};
    }
  }
  g_git.rows.push_back(row);
  int index = static_cast<int>(g_git.rows.size()) - 1;
  g_git.by_git_directory.emplace(git_dir, index);
  return index;
}

bool IsTracked(git_index* index, const std::string& path, bool is_directory) {
  if (is_directory) {
    size_t position = 0;
    return g_git.git->index_find_prefix(&position, index, (path + "/").c_str()) == 0;
  }
  for (int stage = 0; stage <= 3; ++stage)  // conflicted files are tracked too
    if (g_git.git->index_get_bypath(index, path.c_str(), stage) != nullptr) return true;
  return false;
}

// The ".git" that discovery passed by, when directory or a directory above
// it has one that git cannot use: a file linking a work tree to its
// repository (a second work tree, a submodule) whose repository is gone,
// or a directory the user may not read (*why then says so). git refuses
// such a tree rather than take it for no work tree at all. A readable
// ".git" directory on the way is skipped, as discovery skips one that is
// no repository.
bool FindUnusableGit(const std::string& directory, std::string* git_entry, std::string* why) {
  std::string at = directory;  // absolute, ends in '/'
  while (!at.empty()) {
    FileStatus status;
    const std::string entry = at + ".git";
    if (GetFileStatus(entry, &status) == kHostOk && status.exists && status.is_regular) {
      *git_entry = entry;
      return true;
    }
    if (status.exists && status.is_directory &&
        ::faccessat(AT_FDCWD, entry.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
      *git_entry = entry;
      *why = std::strerror(errno);
      return true;
    }
    if (at == "/") break;
    size_t slash = at.find_last_of('/', at.size() - 2);
    at = slash == std::string::npos ? std::string() : at.substr(0, slash + 1);
  }
  return false;
}

}  // namespace

Status FindGitDirectory(std::string_view directory, GitDirectory* found,
                        std::string* reason) {
  *found = GitDirectory{};
  reason->clear();
  std::string absolute;
  if (ResolveLink(directory, &absolute) != kHostOk) return kHostOk;
  if (absolute.empty() || absolute.back() != '/') absolute.push_back('/');
  if (!g_git.library_started) {
    g_git.git = LoadGitLibrary(reason);
    if (g_git.git == nullptr) {
      // Said once; the rest of the walk goes on without the rules.
      if (g_git.discovery_failure_reported) reason->clear();
      const bool first = !g_git.discovery_failure_reported;
      g_git.discovery_failure_reported = true;
      return first ? kHostAccess : kHostOk;
    }
    if (g_git.git->libgit2_init() < 0) {
      *reason = LastGitError();
      return kHostAccess;
    }
    g_git.library_started = true;
  }

  git_buf git_dir = GIT_BUF_INIT;
  int r = g_git.git->repository_discover(&git_dir, absolute.c_str(), 0, nullptr);
  if (r != 0) {
    const std::string error = LastGitError();
    g_git.git->buf_dispose(&git_dir);
    std::string git_entry, why;
    if (r == GIT_ENOTFOUND && !FindUnusableGit(absolute, &git_entry, &why))
      return kHostOk;  // outside any work tree
    if (g_git.discovery_failure_reported) return kHostOk;
    g_git.discovery_failure_reported = true;
    *reason = (git_entry.empty() ? absolute : git_entry) + ": " + (why.empty() ? error : why);
    return kHostAccess;
  }
  std::string key(git_dir.ptr, git_dir.size);
  g_git.git->buf_dispose(&git_dir);

  int row_index = 0;
  auto it = g_git.by_git_directory.find(key);
  if (it != g_git.by_git_directory.end()) {
    row_index = it->second;
  } else {
    row_index = OpenRow(key, reason);
    if (g_git.rows[static_cast<size_t>(row_index)].repository == nullptr) return kHostAccess;
  }
  const RepositoryRow& row = g_git.rows[static_cast<size_t>(row_index)];
  if (row.repository == nullptr || row.index == nullptr) return kHostOk;  // bare, or failed
  if (!StartsWith(absolute, row.work_tree)) return kHostOk;  // a work tree elsewhere
  found->repository = row_index;
  found->prefix = absolute.substr(row.work_tree.size());
  return kHostOk;
}

bool IsIgnoredByGit(const GitDirectory& directory, std::string_view name,
                    bool is_directory) {
  if (directory.repository < 0 ||
      static_cast<size_t>(directory.repository) >= g_git.rows.size())
    return false;
  const RepositoryRow& row = g_git.rows[static_cast<size_t>(directory.repository)];
  if (row.repository == nullptr || row.index == nullptr) return false;
  // The repository's own data is never part of the work tree's files.
  if (StartsWith(directory.prefix, ".git/") || (is_directory && name == ".git")) return true;
  std::string path = directory.prefix + std::string(name);
  if (IsTracked(row.index, path, is_directory)) return false;
  int ignored = 0;
  std::string asked = is_directory ? path + "/" : path;
  if (g_git.git->ignore_path_is_ignored(&ignored, row.repository, asked.c_str()) != 0) return false;
  return ignored == 1;
}

void CloseGitRepositories() {
  for (RepositoryRow& row : g_git.rows) {
    if (row.index != nullptr) g_git.git->index_free(row.index);
    if (row.repository != nullptr) g_git.git->repository_free(row.repository);
  }
  const GitLibrary* git = g_git.library_started ? g_git.git : nullptr;
  g_git = GitRepositories{};
  if (git != nullptr) git->libgit2_shutdown();
}

}  // namespace vdx
