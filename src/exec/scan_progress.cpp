// Progress of a scan: the search window's file name, its main cursor and
// the size the file had when opened. Windows on variables report nothing.
// Called by the run loop; the console decides whether it is shown.
#include "exec/scan_progress.h"

#include "console/console.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

void ReportScanProgress() {
  const Window* w = SearchWindow();
  if (w == nullptr || w->buffer == nullptr || (w->kind & kWindowVariable)) return;
  ReportProgress(w->buffer->name, w->position, w->buffer->source_size);
}

}  // namespace vdx
