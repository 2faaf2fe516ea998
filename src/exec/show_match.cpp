// The match report, the context display and the position display. The
// report line names the file (or variable), the line when it is tracked and
// the byte offset; context bytes come through the search window's read
// cursor, the match or its replacement is written in reverse video between
// them. Used by the match and replace dialogs and the run loop's view
// prompt; reads the window and its cursors (text/), prints through console/.
#include "exec/show_match.h"

#include <algorithm>

#include "console/console.h"
#include "console/messages.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

ViewSettings g_view;

void ResetViewSettings() { g_view = ViewSettings{}; }

namespace {

int32_t AddWrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

// "file: %s, " or "variable: %s, ", then the line when asked for, then the
// offset in hex and decimal.
void PrintReportLine(const Window& w, bool with_line) {
  if ((w.kind & kWindowVariable) && w.buffer && w.buffer->variable) {
    (void)PrintMessage(PromptMessages[79], w.buffer->variable->name);
  } else {
    (void)PrintMessage(PromptMessages[0], w.buffer ? w.buffer->name : "");
  }
  if (with_line) (void)PrintMessage(PromptMessages[1], AddWrapping(w.line, 1));
  (void)PrintMessage(PromptMessages[2], w.position, w.position);
}

uint8_t ModeForDisplay(const Window& w) {
  return w.display_mode == 't' ? kModeNormal : kModeHex;
}

}  // namespace

void ShowContext(int32_t count) {
  Window* w = SearchWindow();
  if (!w || !w->buffer) return;
  if (w->read_position < 0) {
    count = AddWrapping(count, w->read_position);
    w->read_position = 0;
  }
  if (count <= 0) return;
  PlaceReaderAtMainBlock(*w);
  if (SeekReader(*w) != kOk) return;
  const int32_t first = std::min<int32_t>(count, w->read_remaining);
  WriteBytes(w->read_pointer, static_cast<size_t>(first));
  const int32_t rest = count - first;
  if (rest <= 0 || first == 0) return;
  w->read_position = AddWrapping(w->read_position, first);
  if (SeekReader(*w) != kOk) return;
  WriteBytes(w->read_pointer,
             static_cast<size_t>(std::min<int32_t>(rest, w->read_remaining)));
}

void ShowMatch(uint16_t length, const char* replacement,
               uint16_t replacement_length) {
  Window* w = SearchWindow();
  if (!w || !w->buffer) return;
  if (!replacement) PrintReportLine(*w, w->track_lines != 0);
  SetHighlight(0);
  (void)PrintMessage("\n");
  const uint8_t previous_mode = SetOutputMode(ModeForDisplay(*w));
  w->read_position = w->position - g_view.context_before;
  ShowContext(g_view.context_before);
  SetReverse(1);
  if (replacement) {
    WriteBytes(replacement, replacement_length);
  } else {
    WriteBytes(w->pointer, std::min<uint16_t>(length, w->ahead));
  }
  SetReverse(0);
  w->read_position = AddWrapping(w->position, length);
  ShowContext(g_view.context_after);
  SetOutputMode(previous_mode);
  SetHighlight(1);
  (void)PrintMessage("\n");
}

void ShowPosition() {
  Window* w = SearchWindow();
  if (!w || !w->buffer) return;
  PrintReportLine(*w, w->display_mode == 't');
  (void)PrintMessage("\n");
  const uint8_t previous_mode = SetOutputMode(ModeForDisplay(*w));
  SetHighlight(0);
  w->read_position = w->position - g_view.context_before;
  ShowContext(g_view.context_before);
  SetReverse(1);
  SetBlink(1);
  int32_t after = 0;
  if (w->ahead > 0) {
    w->read_position = w->position;
    ShowContext(1);
    after = static_cast<int32_t>(g_view.context_after) - 1;
  } else {
    const uint8_t nul = 0;  // the end of the text
    WriteBytes(&nul, 1);
  }
  SetReverse(0);
  SetBlink(0);
  if (after > 0) {
    w->read_position = AddWrapping(w->position, 1);
    ShowContext(after);
  }
  SetOutputMode(previous_mode);
  SetHighlight(1);
  (void)PrintMessage("\n");
}

}  // namespace vdx
