// Free names for swap and temporary files, and their exclusive creation.
// Names come from the host's random source, so that they can be neither
// predicted (and planted in advance) nor used up by a run that needs many.
// Used by the swap file and the text files; uses host files.
#include "text/temp_name.h"

#include <cstdio>

#include "host/random_source.h"

namespace vdx {

namespace {

// The drive and directory of a path: everything up to its last separator
// (or the drive's colon).
std::string_view DirectoryPart(std::string_view path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? std::string_view()
                                       : path.substr(0, cut + 1);
}

}  // namespace

std::string TempNameFor(std::string_view model_path, uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "~vx%8.8lx",
                static_cast<unsigned long>(number));
  std::string name(DirectoryPart(model_path));
  name.append(digits, 8);
  name += '.';
  name.append(digits + 8, 3);
  return name;
}

std::string TempNameCandidate(std::string_view model_path) {
  return TempNameFor(model_path, RandomNumber());
}

namespace {

// Tries free random names with make(candidate, &taken) until one is made;
// any failure but a taken name is the same for every name.
template <typename Make>
Status TakeFreeName(std::string_view model_path, std::string* name, Make make) {
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    std::string candidate = TempNameFor(model_path, RandomNumber());
    bool taken = false;
    if (make(candidate, &taken) == kOk) {
      *name = std::move(candidate);
      return kOk;
    }
    if (!taken) return kErrAccess;
  }
  return kErrAccess;
}

}  // namespace

Status CreateTempFile(std::string_view model_path, uint32_t mode, FileHandle* file,
                      std::string* name) {
  return TakeFreeName(model_path, name, [&](const std::string& candidate, bool* taken) {
    return CreateFileExclusive(candidate, mode, file, taken);
  });
}

Status LinkUnderTempName(std::string_view existing, std::string_view model_path,
                         std::string* name) {
  return TakeFreeName(model_path, name, [&](const std::string& candidate, bool* taken) {
    return LinkFile(existing, candidate, taken);
  });
}

Status CreateTempFileAt(const DirectoryHandle& dir, uint32_t mode, FileHandle* file,
                        std::string* name) {
  return TakeFreeName("", name, [&](const std::string& candidate, bool* taken) {
    return CreateFileExclusiveAt(dir, candidate, mode, file, taken);
  });
}

Status LinkUnderTempNameAt(const DirectoryHandle& dir, std::string_view existing,
                           std::string* name) {
  return TakeFreeName("", name, [&](const std::string& candidate, bool* taken) {
    return LinkFileAt(dir, existing, candidate, taken);
  });
}

Status NameUnderTempNameAt(const DirectoryHandle& dir, const FileHandle& file,
                           std::string* name) {
  return TakeFreeName("", name, [&](const std::string& candidate, bool* taken) {
    return NameUnnamedFileAt(dir, file, candidate, taken);
  });
}

}  // namespace vdx
