// The match report, the context display and the position display. The
// report line names the file (or variable), the line when it is tracked and
// the byte offset; context bytes come through the search window's read
// cursor, the match or its replacement is written in reverse video between
// them. Used by the match and replace dialogs and the run loop's view
// prompt; reads the window and its cursors (text/), prints through console/.
#include "exec/show_match.h"

#include "console/run_state.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {

ViewSettings g_view;

void ResetViewSettings() { g_view = ViewSettings{}; }

void SetLineContext(bool lines) {
  g_view.lines_before = lines;
  g_view.lines_after = lines;
}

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
    (void)PrintMessage(PromptMessages[0], FileName{w.buffer ? ShownFileName(w.buffer->name) : ""});
  }
  if (with_line) (void)PrintMessage(PromptMessages[1], AddWrapping(CursorLine(w), 1));
  (void)PrintMessage(PromptMessages[2], w.position, w.position);
}

uint8_t ModeForDisplay(const Window& w) {
  return w.display_mode == 't' ? kModeNormal : kModeHex;
}

// Up to count bytes of the text from position from, through the read
// cursor, across as many blocks as they take.
std::string ReadText(Window& w, int32_t from, int32_t count) {
  std::string out;
  PlaceReaderAtMainBlock(w);
  while (count > 0) {
    w.read_position = from;
    if (SeekReader(w) != kOk || w.read_remaining == 0) break;
    const int32_t n = std::min<int32_t>(count, w.read_remaining);
    out.append(reinterpret_cast<const char*>(w.read_pointer), static_cast<size_t>(n));
    from = AddWrapping(from, n);
    count -= n;
  }
  return out;
}

// The bytes between the start of the line and position: after the last
// line feed before it, at most kMaxLineContext.
int32_t LineStartDistance(Window& w, int32_t position) {
  const int32_t from = std::max<int32_t>(0, position - kMaxLineContext);
  const std::string text = ReadText(w, from, position - from);
  const size_t feed = text.rfind('\n');
  return static_cast<int32_t>(feed == std::string::npos ? text.size() : text.size() - feed - 1);
}

// The bytes from position to the end of its line: up to the next line feed
// (and a carriage return before it), at most kMaxLineContext.
int32_t LineEndDistance(Window& w, int32_t position) {
  const std::string text = ReadText(w, position, kMaxLineContext);
  size_t end = text.find('\n');
  if (end == std::string::npos) return static_cast<int32_t>(text.size());
  if (end > 0 && text[end - 1] == '\r') --end;
  return static_cast<int32_t>(end);
}

int32_t ContextBefore(Window& w, int32_t position) {
  return g_view.lines_before ? LineStartDistance(w, position) : g_view.context_before;
}

int32_t ContextAfter(Window& w, int32_t position) {
  return g_view.lines_after ? LineEndDistance(w, position) : g_view.context_after;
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
  const int32_t before = ContextBefore(*w, w->position);
  const int32_t end = AddWrapping(w->position, length);
  // A match that takes its line feed along has finished its line.
  const bool ends_line = length > 0 && length <= w->ahead && w->pointer[length - 1] == '\n';
  const int32_t after = ends_line && g_view.lines_after ? 0 : ContextAfter(*w, end);
  w->read_position = w->position - before;
  ShowContext(before);
  SetReverse(1);
  if (replacement) {
    WriteBytes(replacement, replacement_length);
  } else {
    WriteBytes(w->pointer, std::min<uint16_t>(length, w->ahead));
  }
  SetReverse(0);
  w->read_position = end;
  ShowContext(after);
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
  const int32_t before = ContextBefore(*w, w->position);
  // In line mode the cursor's byte may itself end the line.
  int32_t after = 0;
  if (w->ahead > 0) {
    after = !g_view.lines_after ? static_cast<int32_t>(g_view.context_after) - 1
            : LineEndDistance(*w, w->position) == 0 ? 0
                                                    : LineEndDistance(*w, AddWrapping(w->position, 1));
  }
  w->read_position = w->position - before;
  ShowContext(before);
  SetReverse(1);
  SetBlink(1);
  if (w->ahead > 0) {
    w->read_position = w->position;
    ShowContext(1);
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
