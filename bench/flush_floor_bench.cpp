// The floor of a durable rewrite: each file named on the command line is
// copied unchanged through the steps vdxrts takes to replace a file it
// edited, and nothing else: read in its held directory, an unnamed output
// there, its bytes written (write-back started every MB), one flush, a
// name, and the rename over the file. No search, no program, no report.
// peers_bench.sh times it beside vdxrts, side by side as vdxrts runs files
// (several of these at once, by xargs -P), to show how much of a run is
// the flushes that sed and sd leave out.
// Usage: flush_floor_bench file...
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "host/directory_handle.h"
#include "host/file_system.h"

namespace {

constexpr vdx::Status kOk = vdx::kHostOk;

constexpr size_t kChunk = 1 << 20;

bool Fail(const std::string& path, const char* step) {
  std::fprintf(stderr, "flush_floor_bench: %s: %s failed\n", path.c_str(), step);
  return false;
}

// Rewrites one file in dir through an unnamed output; `serial` keeps the
// temporary names of one process's files apart.
bool RewriteFile(const vdx::DirectoryHandle& dir, const std::string& path, std::string_view name,
                 uint8_t* buffer, unsigned serial) {
  vdx::FileHandle in;
  vdx::FileIdentity identity;
  if (OpenRegularFileAt(dir, name, &in, &identity) != kOk) return Fail(path, "open");
  vdx::FileHandle out;
  bool unsupported = false;
  if (CreateUnnamedFileAt(dir, 0644, &out, &unsupported) != kOk) return Fail(path, "create");
  int64_t written = 0;
  for (;;) {
    size_t got = 0;
    if (ReadFile(in, buffer, kChunk, &got) != kOk) return Fail(path, "read");
    if (got == 0) break;
    if (WriteFile(out, buffer, got) != kOk) return Fail(path, "write");
    StartWriteBack(out, written, static_cast<int64_t>(got));
    written += static_cast<int64_t>(got);
  }
  if (SyncFile(out) != kOk) return Fail(path, "flush");
  // Processes side by side may try one name at once: the next is tried.
  std::string temp;
  bool taken = true;
  for (unsigned attempt = 0; taken; ++attempt) {
    temp = "~vf" + std::to_string(serial) + "." + std::to_string(attempt);
    taken = false;
    if (NameUnnamedFileAt(dir, out, temp, &taken) != kOk && !taken) return Fail(path, "name");
  }
  if (RenameFileAt(dir, temp, name) != kOk) return Fail(path, "rename");
  return CloseFile(out) == kOk && CloseFile(in) == kOk;
}

}  // namespace

int main(int argc, char** argv) {
  auto buffer = std::make_unique<uint8_t[]>(kChunk);
  std::string held_path;
  vdx::DirectoryHandle dir;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const size_t slash = path.rfind('/');
    const std::string dir_path = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // Files come grouped by directory (find lists a directory's files
    // together): each directory is opened once in a row.
    if (!dir.IsOpen() || dir_path != held_path) {
      dir = vdx::DirectoryHandle();
      if (OpenDirectoryAsTyped(dir_path, &dir) != kOk) {
        ok = Fail(path, "open directory");
        continue;
      }
      held_path = dir_path;
    }
    if (!RewriteFile(dir, path, name, buffer.get(), static_cast<unsigned>(i))) ok = false;
  }
  return ok ? 0 : 1;
}
