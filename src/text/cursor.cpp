// Stub bodies; the cursor operations follow.
#include "text/cursor.h"

namespace vdx {

Status SeekCursor(Window&) { return kOk; }
Status MoveCursor(Window&, int32_t) { return kBoundary; }
Status MoveLines(Window&, int32_t) { return kBoundary; }
Status MoveToColumn(Window&, int32_t) { return kBoundary; }
Status GotoLine(Window&, int32_t) { return kBoundary; }
Status ReplaceAtCursor(Window&, uint16_t, const uint8_t*, uint16_t) { return kOk; }
Status SeekReader(Window&) { return kOk; }
void ReleaseCursorPins(Window&) {}
Status PlaceWindowCursor(Window&) { return kOk; }
void PlaceReaderAtMainBlock(Window&) {}

}  // namespace vdx
