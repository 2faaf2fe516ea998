// Free names for swap and temporary files, and their exclusive creation.
// Used by the swap file and the text files; uses host files.
#include "text/temp_name.h"

#include <cstdio>
#include <ctime>

namespace vdx {

namespace {

constexpr int kNameTries = 99;

// The drive and directory of a path: everything up to its last separator
// (or the drive's colon).
std::string_view DirectoryPart(std::string_view path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? std::string_view()
                                       : path.substr(0, cut + 1);
}

// "~vx" and eight hex digits of the counter as an 8.3 name.
std::string CandidateName(std::string_view directory, uint32_t counter) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "~vx%8.8lx",
                static_cast<unsigned long>(counter));
  std::string name(directory);
  name.append(digits, 8);
  name += '.';
  name.append(digits + 8, 3);
  return name;
}

bool NameTaken(const std::string& path) {
  FileStatus status;
  // A name whose status cannot be read counts as taken: never reuse it.
  if (GetFileStatus(path, &status) != kOk) return true;
  return status.exists || status.is_symlink;
}

uint32_t TimeCounter() {
  return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace

std::optional<std::string> MakeTempNameFrom(std::string_view model_path,
                                            uint32_t counter) {
  std::string_view directory = DirectoryPart(model_path);
  for (int i = 0; i < kNameTries; ++i, ++counter) {
    std::string name = CandidateName(directory, counter);
    if (!NameTaken(name)) return name;
  }
  return std::nullopt;
}

std::string TempNameCandidate(std::string_view model_path) {
  return CandidateName(DirectoryPart(model_path), TimeCounter());
}

std::optional<std::string> MakeTempName(std::string_view model_path) {
  return MakeTempNameFrom(model_path, TimeCounter());
}

Status CreateTempFile(std::string_view model_path, uint32_t mode,
                      FileHandle* file, std::string* name) {
  uint32_t counter = TimeCounter();
  // A name can be taken between the check and the creation; the exclusive
  // creation tells, and the next free name is tried.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::optional<std::string> candidate =
        MakeTempNameFrom(model_path, counter);
    if (!candidate) return kErrAccess;
    bool taken = false;
    Status status = CreateFileExclusive(*candidate, mode, file, &taken);
    if (status == kOk) {
      *name = std::move(*candidate);
      return kOk;
    }
    if (!taken) return kErrAccess;
    std::string_view digits = std::string_view(*candidate).substr(
        DirectoryPart(*candidate).size() + 3);
    // Continue after the name that was just lost.
    uint32_t used = 0;
    for (char c : digits) {
      if (c == '.') continue;
      used = used * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    counter = used + 1;
  }
  return kErrAccess;
}

}  // namespace vdx
