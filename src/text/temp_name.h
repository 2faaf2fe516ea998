// Free file names for swap, temporary output and temporary backup files:
// "~vx" and eight lower-case hexadecimal digits of a random number, split
// into an 8.3 name in the directory of a model path, each taken by an
// exclusive creation. Used by the swap file and the text files; uses host
// files and the host's random source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/status.h"
#include "host/directory_handle.h"
#include "host/file_system.h"

namespace vdx {

// Random names tried before giving up; only names that exist are passed
// over, so this many taken names in a row means something is wrong.
inline constexpr int kTempNameTries = 4096;

// The name for a number in the drive and directory of model_path
// ("dir/~vx12ab3.4cd" for 0x12AB34CD).
std::string TempNameFor(std::string_view model_path, uint32_t number);

// A name that could be tried now (for messages naming a file that could
// not be made).
std::string TempNameCandidate(std::string_view model_path);

// Creates a new file under a free random name exclusively (never reusing or
// following an existing name) with the given permission bits; *name gets
// its name. kErrAccess when the directory refuses the file or no name is
// free after kTempNameTries.
[[nodiscard]] Status CreateTempFile(std::string_view model_path, uint32_t mode,
                                    FileHandle* file, std::string* name);

// Gives an existing file a second name (a hard link) under a free random
// name next to model_path; *name gets it. kErrAccess when the file system
// cannot link or no name is free.
[[nodiscard]] Status LinkUnderTempName(std::string_view existing,
                                       std::string_view model_path,
                                       std::string* name);

// The same in a held directory: *name gets the new entry's name there.
[[nodiscard]] Status CreateTempFileAt(const DirectoryHandle& dir, uint32_t mode,
                                      FileHandle* file, std::string* name);
[[nodiscard]] Status LinkUnderTempNameAt(const DirectoryHandle& dir, std::string_view existing,
                                         std::string* name);
// Gives a file made by CreateUnnamedFileAt in dir a free random name there.
[[nodiscard]] Status NameUnderTempNameAt(const DirectoryHandle& dir, const FileHandle& file,
                                         std::string* name);

}  // namespace vdx
