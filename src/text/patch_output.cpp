// The patch output of /u: entries made from the file as it is on disk and
// the complete temporary file of the text that would have replaced it,
// written one after another to the patch file or standard output. Called
// by the command line (open), the write path's last step (entries) and the
// run sequence (close); uses host files and host/unified_diff.
#include "text/patch_output.h"

#include <functional>
#include <vector>

#include "host/directory_handle.h"
#include "host/process.h"
#include "host/unified_diff.h"
#include "text/text_buffer.h"

namespace vdx {

PatchOutput g_patch_output;

void ResetPatchOutput() { g_patch_output = PatchOutput{}; }

namespace {

// The components of an absolute path with "." and ".." folded.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // "/.." is "/"
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// The second line of the report on a file that the patch already
// changes, reached again with a text made from it as it is on disk.
constexpr const char* kNoteSecondText =
    "  the patch already changes this file, and this text of it was made from the file\n"
    "  as it is on disk; it is left out of the patch\n";

Status WritePatchText(const std::string& text) {
  if (text.empty()) return kOk;
  if (g_patch_output.recorded != nullptr) {
    g_patch_output.recorded->append(text);
    return kOk;
  }
  if (g_patch_output.name == kPatchStandardOutput)
    return WriteDescriptor(kStandardOutput, text.data(), text.size()) == kOk ? kOk : kErrAccess;
  return WriteFile(g_patch_output.output.file, text.data(), text.size()) == kOk ? kOk : kErrAccess;
}

}  // namespace

Status WritePatchBytes(const std::string& text) {
  Status st = WritePatchText(text);
  if (st != kOk) g_patch_output.failed = true;
  return st;
}

Status OpenPatchOutput(std::string_view name, std::string* reason) {
  AbandonPatchOutput();  // a later /u: takes the place of an earlier one
  ResetPatchOutput();
  if (name.empty()) return kErrInvalidName;
  if (name != kPatchStandardOutput) {
    RunOutputFile opened;
    if (OpenRunOutputFile(name, false, &opened) != kOk) {
      if (opened.refusal == OutputRefusal::kDirectory) return kErrInvalidName;
      if (reason) *reason = OutputRefusalText(opened);
      return kErrAccess;
    }
    g_patch_output.output = std::move(opened);
  }
  const FileHandle& file = g_patch_output.output.file;
  const int fd = file.IsOpen() ? file.fd : kStandardOutput;
  if (GetOpenFileIdentity(fd, &g_patch_output.identity) != kOk)
    g_patch_output.identity = FileIdentity{};
  g_patch_output.name = std::string(name);
  g_patch_output.active = true;
  return kOk;
}

bool PatchOutputActive() { return g_patch_output.active; }

bool IsPatchOutputFile(const FileStatus& status) {
  if (!g_patch_output.active || !g_patch_output.identity.known || !status.exists) return false;
  return status.device == g_patch_output.identity.device &&
         status.inode == g_patch_output.identity.inode;
}

std::string PatchTextModelPath() {
  std::string directory;
  if (!GetEnvironment("TMPDIR", &directory) || directory.empty()) directory = "/tmp";
  if (directory.back() != '/') directory.push_back('/');
  return directory + "patch-text";
}

std::string PatchDisplayName() {
  return g_patch_output.name == kPatchStandardOutput ? "standard output" : g_patch_output.name;
}

namespace {

// A host path relative to the working directory, as a patch names it.
std::string RelativePatchPath(std::string host) {
  // Made absolute, then relative to the working directory component by
  // component, so that "../here/x" is "x" and a path above keeps its "..".
  std::string cwd;
  if (GetWorkingDirectory(&cwd) != kOk) cwd = std::string(1, '/');
  if (host.empty() || host[0] != '/') host = cwd + "/" + host;
  std::vector<std::string> parts = Components(host);
  std::vector<std::string> base = Components(cwd);
  size_t common = 0;
  while (common < base.size() && common < parts.size() && base[common] == parts[common])
    ++common;
  std::string path;
  for (size_t i = common; i < base.size(); ++i) path += path.empty() ? ".." : "/..";
  for (size_t i = common; i < parts.size(); ++i) {
    if (!path.empty()) path.push_back('/');
    path += parts[i];
  }
  return path;
}

// The path of a placed file: its directory as typed, mapped to the host,
// and its name as found on disk (a '\\' in it is part of the name).
std::string PatchPathOf(const FilePlace& place) {
  std::string host;
  if (!place.directory_path.empty()) {
    if (MapHostPath(place.directory_path, &host) != kOk) host = place.directory_path;
    if (host.back() != '/') host.push_back('/');
  }
  return RelativePatchPath(host + place.name);
}

// The whole text of a file of a held directory, at most max_size bytes.
Status ReadWholeFileAt(const FilePlace& place, std::string* text) {
  text->clear();
  FileHandle file;
  FileIdentity identity;
  if (OpenRegularFileAt(*place.directory, place.name, &file, &identity) != kOk) return kErrAccess;
  if (identity.size > kMaxTextFileSize) return kErrAccess;
  text->resize(static_cast<size_t>(identity.size));
  size_t got = 0;
  if (ReadFile(file, text->data(), text->size(), &got) != kOk || got != text->size())
    return kErrAccess;
  return kOk;
}

}  // namespace

std::string PatchPath(std::string_view file) {
  std::string host;
  if (MapHostPath(file, &host) != kOk) host = std::string(file);
  return RelativePatchPath(std::move(host));
}

Status AddPatchEntry(std::string_view target, std::string_view written_file,
                     bool binary, std::string* note) {
  FilePlace place;
  if (PlaceTypedPath(target, &place) != kOk) {
    note->clear();
    if (g_patch_output.active) g_patch_output.failed = true;
    return kErrAccess;
  }
  return AddPatchEntry(place, written_file, binary, note);
}

Status AddPatchEntry(const FilePlace& target, std::string_view written_file, bool binary,
                     std::string* note) {
  note->clear();
  if (!g_patch_output.active) return kErrAccess;
  std::string new_text;
  Status st = ReadWholeFile(written_file, kMaxTextFileSize, &new_text) == kOk ? kOk : kErrAccess;
  const std::string path = PatchPathOf(target);
  const size_t hash = std::hash<std::string>{}(new_text);
  if (st == kOk) {
    auto known = g_patch_output.entries.find(path);
    if (known != g_patch_output.entries.end()) {
      if (known->second == hash) return kOk;
      *note = kNoteSecondText;
      return kErrAccess;
    }
  }
  std::string old_text;
  bool old_exists = false;
  bool executable = false;
  if (st == kOk) {
    FileStatus status;
    if (GetFileStatusAt(*target.directory, target.name, &status) != kOk) {
      st = kErrAccess;
    } else if (status.exists) {
      old_exists = true;
      executable = (status.mode & 0100) != 0;
      if (ReadWholeFileAt(target, &old_text) != kOk) st = kErrAccess;
    }
  }
  std::string diff, reason;
  if (st == kOk &&
      MakeUnifiedDiff(path, old_exists ? &old_text : nullptr, new_text, binary,
                      executable, &diff, &reason) != kOk)
    st = kErrAccess;
  if (st == kOk) st = WritePatchText(diff);
  if (st == kOk) g_patch_output.entries.emplace(path, hash);
  if (st != kOk) g_patch_output.failed = true;
  return st;
}

Status StartPatchOutput() {
  if (!g_patch_output.active || !g_patch_output.output.file.IsOpen()) return kOk;
  return EmptyOpenFile(g_patch_output.output.file) == kOk ? kOk : kErrAccess;
}

void AbandonPatchOutput() {
  if (!g_patch_output.active) return;
  RunOutputFile& output = g_patch_output.output;
  if (output.file.IsOpen()) {
    (void)CloseFile(output.file);
    if (output.created) RemoveRunOutputFile(output);
  }
  ResetPatchOutput();
}

Status ClosePatchOutput() {
  if (!g_patch_output.active) return kOk;
  bool failed = g_patch_output.failed;
  FileHandle& file = g_patch_output.output.file;
  if (file.IsOpen()) {
    if (SyncFile(file) != kOk) failed = true;
    if (CloseFile(file) != kOk) failed = true;
  }
  g_patch_output.active = false;
  return failed ? kErrAccess : kOk;
}

}  // namespace vdx
