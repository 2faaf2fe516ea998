// The names a text's reports give, and what failed in reading its source
// or in paging it to its swap file: the part of a text buffer that the
// kept records, the swap cache and the swap file record failures in. Used
// by every room of the store; uses the console for the report.
#pragma once

#include <cstdint>
#include <string>

#include "console/status.h"

namespace vdx {

// What failed when a text became unwritable.
enum class TextFault : uint8_t { kSourceRead, kSwapWrite, kSwapRead };

struct TextFaults {
  std::string name;             // file name as given; empty for a variable
  std::string swap_name;        // model path until the swap file exists, then its name
  // A failed read of the source or of the swap file, or a failed write of
  // the swap file: the text in memory may be incomplete and must not be
  // written. io_error is kErrAccess and io_error_name names the failing file.
  Status io_error = kOk;
  std::string io_error_name;
  // The swap file failed: its images may be stale or missing, so records
  // are no longer fetched from it; the chain is walked only through the
  // records in memory, and no walk over a damaged chain can loop.
  bool swap_failed = false;
};

// Records a read or swap failure: the text becomes unwritable and the run
// of the program over it ends at its next statement. The first failure of
// a text is reported, once: "access error on file: %s\n" naming the
// edited file, and a line naming the swap file when that failed.
void RecordTextError(TextFaults* text, TextFault fault);

}  // namespace vdx
