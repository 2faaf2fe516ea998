// Display of a match in its context: the report line (file or variable,
// line, offset), the context bytes before and after with the match or its
// replacement in reverse video, and the position display of the view prompt.
// Used by the match and replace dialogs and the run loop's view prompt.
// Reads the search window's cursors (text/) and prints through console/.
#pragma once

#include <cstdint>

namespace vdx {

// View settings shared by every display; changed by the view prompts.
// A side in line mode (/v:lines) shows the rest of the match's line on that
// side instead of its byte count; a count typed at a view prompt puts that
// side back on its count.
struct ViewSettings {
  uint16_t context_before = 20;  // bytes shown before the match
  uint16_t context_after = 20;   // bytes shown after the match
  bool lines_before = false;     // from the start of the match's line
  bool lines_after = false;      // to the end of the line the match ends on
};

// The most a side in line mode shows of a long line: the largest count a
// view prompt takes.
inline constexpr int32_t kMaxLineContext = 999;

extern ViewSettings g_view;

void ResetViewSettings();

// Prints the report line and the match (replacement == nullptr) or, between
// the same context, the replacement bytes. The main cursor is at the match.
void ShowMatch(uint16_t length, const char* replacement = nullptr,
               uint16_t replacement_length = 0);

// Both sides to line mode (true) or back to their byte counts.
void SetLineContext(bool lines);

// Prints count bytes of the search window's text from the read cursor's
// read position, in the current output mode; never more than two blocks.
// A negative read position shortens the count and starts at 0.
void ShowContext(int32_t count);

// The report line and the text around the main cursor, the cursor's byte
// (a NUL at the end of the text) highlighted and blinking.
void ShowPosition();

}  // namespace vdx
