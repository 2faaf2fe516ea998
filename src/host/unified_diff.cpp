// Unified diffs through libgit2's patch-from-buffers. Called by the patch
// output; libgit2 is loaded at the first diff, started for the call and
// stopped after it, which only counts references when the ignore rules
// keep it running too.
#include "host/unified_diff.h"

#include "host/git_library.h"

namespace vdx {
namespace {

// libgit2 gives every file of a patch from buffers the mode 100644; an
// executable file's entry says 100755 instead. Only the header lines (up
// to the first "--- " or "Binary files " line) carry modes.
void MarkExecutable(std::string* diff) {
  constexpr std::string_view kPlain = " 100644\n";
  size_t start = 0;
  while (start < diff->size()) {
    size_t end = diff->find('\n', start);
    if (end == std::string::npos) break;
    std::string_view line(diff->data() + start, end + 1 - start);
    if (line.substr(0, 4) == "--- " || line.substr(0, 13) == "Binary files ") break;
    const bool carries_mode = line.substr(0, 6) == "index " || line.substr(0, 14) == "new file mode ";
    if (carries_mode && line.size() >= kPlain.size() &&
        line.substr(line.size() - kPlain.size()) == kPlain)
      diff->replace(end - 3, 3, "755");
    start = end + 1;
  }
}

}  // namespace

Status MakeUnifiedDiff(std::string_view path, const std::string* old_text,
                       const std::string& new_text, bool binary, bool executable,
                       std::string* diff, std::string* reason) {
  diff->clear();
  reason->clear();
  const GitLibrary* git = LoadGitLibrary(reason);
  if (git == nullptr) return kHostAccess;
  if (git->libgit2_init() < 0) {
    *reason = LastGitError(*git);
    return kHostAccess;
  }
  const std::string name(path);
  git_diff_options options{};
  if (git->diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION) != 0) {
    *reason = "libgit2 diff options";
    git->libgit2_shutdown();
    return kHostAccess;
  }
  if (binary) options.flags |= GIT_DIFF_FORCE_BINARY;
  git_patch* patch = nullptr;
  int r = git->patch_from_buffers(
      &patch, old_text != nullptr ? old_text->data() : nullptr,
      old_text != nullptr ? old_text->size() : 0,
      old_text != nullptr ? name.c_str() : nullptr, new_text.data(), new_text.size(),
      name.c_str(), &options);
  git_buf text = GIT_BUF_INIT;
  if (r == 0) r = git->patch_to_buf(&text, patch);
  if (r == 0) {
    if (text.size > 0) diff->assign(text.ptr, text.size);
    if (executable) MarkExecutable(diff);
  } else {
    *reason = LastGitError(*git);
  }
  git->buf_dispose(&text);
  git->patch_free(patch);
  git->libgit2_shutdown();
  return r == 0 ? kHostOk : kHostAccess;
}

}  // namespace vdx
