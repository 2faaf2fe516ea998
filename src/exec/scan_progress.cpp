// Progress of a scan: the search window's file name, the position of the
// pass polling the keyboard and the size the file had when opened.
// Windows on variables report nothing. Called by the run loop; the
// console decides whether it is shown.
#include "exec/scan_progress.h"

#include "console/console.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

void ReportScanProgress(int32_t position) {
  const Window* w = SearchWindow();
  if (w == nullptr || w->buffer == nullptr || (w->kind & kWindowVariable)) return;
  ReportProgress(w->buffer->name, position, w->buffer->source_size);
}

}  // namespace vdx
