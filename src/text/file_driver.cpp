/*
 * Answers kOk for each call, whether or not a path is given.
 */
#include "text/file_driver.h"

namespace vdx {

Status ProcessFile(std::optional<std::string_view>) { return kOk; }

}  // namespace vdx
