// The first failure of a text, remembered and reported once, on the log as
// well. Used by the store's rooms; uses the console and its messages.
#include "text/text_fault.h"

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"

namespace vdx {

void RecordTextError(TextFaults* text, TextFault fault) {
  if (text->io_error != kOk) return;
  const bool swap = fault != TextFault::kSourceRead;
  text->io_error = kErrAccess;
  text->io_error_name = swap ? text->swap_name : text->name;
  // A variable text has no file of its own: its swap file is the one named.
  const std::string& edited = text->name.empty() ? text->swap_name : text->name;
  g_run.file_failure = true;
  ClearLine();
  uint8_t old_log = SetLogSwitch(1);
  (void)PrintErrorMessage(kErrAccess, FileName{ShownFileName(edited)});
  if (swap && !text->name.empty()) {
    (void)PrintMessage(fault == TextFault::kSwapWrite
                           ? "  the swap file %s could not be written; the file is left as it was\n"
                           : "  the swap file %s could not be read; the file is left as it was\n",
                       FileName{text->swap_name});
  } else if (!swap) {
    (void)PrintMessage("  the file could not be read whole; it is left as it was\n");
    PrintFailureReason();
  }
  (void)SetLogSwitch(old_log);
}

}  // namespace vdx
