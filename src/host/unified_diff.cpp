// Unified diffs through libgit2's patch-from-buffers. Called by the patch
// output; libgit2 is started for the call and stopped after it, which only
// counts references when the ignore rules keep it running too.
#include "host/unified_diff.h"

#include <git2.h>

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
  if (git_libgit2_init() < 0) {
    const git_error* error = git_error_last();
    *reason = error != nullptr && error->message != nullptr ? error->message : "libgit2";
    return kHostAccess;
  }
  const std::string name(path);
  git_diff_options options{};
  if (git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION) != 0) {
    *reason = "libgit2 diff options";
    git_libgit2_shutdown();
    return kHostAccess;
  }
  if (binary) options.flags |= GIT_DIFF_FORCE_BINARY;
  git_patch* patch = nullptr;
  int r = git_patch_from_buffers(
      &patch, old_text != nullptr ? old_text->data() : nullptr,
      old_text != nullptr ? old_text->size() : 0,
      old_text != nullptr ? name.c_str() : nullptr, new_text.data(), new_text.size(),
      name.c_str(), &options);
  git_buf text = GIT_BUF_INIT;
  if (r == 0) r = git_patch_to_buf(&text, patch);
  if (r == 0) {
    if (text.size > 0) diff->assign(text.ptr, text.size);
    if (executable) MarkExecutable(diff);
  } else {
    const git_error* error = git_error_last();
    *reason = error != nullptr && error->message != nullptr ? error->message : "libgit2";
  }
  git_buf_dispose(&text);
  git_patch_free(patch);
  git_libgit2_shutdown();
  return r == 0 ? kHostOk : kHostAccess;
}

}  // namespace vdx
