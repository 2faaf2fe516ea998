// The per-file driver: the main window on each input file, the run of the
// search program over it, and the closing that writes a changed text.
// Called by the run sequence; uses the windows, the console, the message
// queue, the value layer (the path as a string value) and the run loop.
#include "exec/file_driver.h"

#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "language/message_queue.h"
#include "language/value.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

Status ProcessFile(std::optional<std::string_view> path, Status (*run)(),
                   const FilePlace* place) {
  ClearLine();
  if (path) (void)PrintMessage("%s", ShownFileName(*path));
  (void)SetHighlight(1);
  (void)SetReverse(0);
  (void)SetOutputMode(kModeControl);

  if (path) {
    ValueHandle name = NewTemporaryString(std::string(*path));
    g_windows.main_window = 0;
    ++g_run.found;
    int16_t number = g_windows.main_window;
    ClearLastHostError();
    Status st = OpenWindow(name.get(), 'w', &number, place);
    if (st != kOk) {
      // No main window is left behind for the dialogs to find.
      g_windows.main_window = -1;
      if (PendingMessageCount() > 0) {
        (void)FlushMessages(1);
      } else {
        (void)PrintErrorMessage(st, "", "");
      }
      // A file that could not be read fails the run; one that went away
      // since the walk listed it, or is too large, is only reported.
      if (st == kErrAccess) {
        PrintFailureReason();
        g_run.file_failure = true;
      }
      return st;
    }
  } else {
    g_windows.main_window = -1;
  }

  (void)SelectWindow(g_windows.main_window);
  if (g_windows.main_window >= 0) {
    Window* w = SearchWindow();
    w->buffer->main_file = 1;
    g_windows.main_buffer = w->buffer_index;
  }
  g_run.stop = 0;
  (void)run();

  // No large buffer stays taken by a window between files.
  if (Window* w = SearchWindow(); w != nullptr && (w->cursor_flags & kMainMemoryRef) &&
                                  w->main_block != nullptr)
    (void)ShrinkBlock(w->main_block);
  (void)SelectWindow(-1);
  if (g_windows.main_buffer != -1) (void)CloseWindowsOfBuffer(g_windows.main_buffer);
  return kOk;
}

}  // namespace vdx
