// Free file names for swap and temporary output files: "~vx" and eight
// lower-case hexadecimal digits of a time counter, split into an 8.3 name
// in the directory of a model path. Used by the swap file and the text
// files; uses host files for existence checks and exclusive creation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/status.h"
#include "host/file_system.h"

namespace vdx {

// A name in the drive and directory of model_path that no file has, from
// the current time; none when 99 consecutive candidates all exist.
std::optional<std::string> MakeTempName(std::string_view model_path);
// The same from a given counter (tests).
std::optional<std::string> MakeTempNameFrom(std::string_view model_path,
                                            uint32_t counter);

// The first name MakeTempName would try now (for messages naming a file
// that could not be made).
std::string TempNameCandidate(std::string_view model_path);

// Creates a new file under a free name exclusively (never reusing or
// following an existing name) with the given permission bits; *name gets
// its name. kErrAccess when no name is free or the file cannot be made.
[[nodiscard]] Status CreateTempFile(std::string_view model_path, uint32_t mode,
                                    FileHandle* file, std::string* name);

}  // namespace vdx
