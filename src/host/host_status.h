// The status codes the host layer returns. The same alias and values as
// console/status.h (which the console checks with static_assert), named
// apart so the host needs no header of the layers above it.
#pragma once

#include <cstdint>

namespace vdx {

using Status = int16_t;

inline constexpr Status kHostOk = 0;
inline constexpr Status kHostFileNotFound = -2;  // "file not found: %s\n"
inline constexpr Status kHostAccess = -3;        // "access error on file: %s\n"
inline constexpr Status kHostFileSize = -9;      // "invalid file size: %s\n"

}  // namespace vdx
