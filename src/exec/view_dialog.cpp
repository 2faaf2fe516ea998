// The view prompt of the match and replace dialogs: "<nnn" and ">nnn" set
// the context counts, x and a switch the search window between hex and text
// display, d asks the caller to show the match again. Used by match_dialog;
// prints and reads through console/, changes g_view and displayMode.
#include "exec/view_dialog.h"

#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "exec/show_match.h"
#include "text/window.h"

namespace vdx {
namespace {

// count -> digit{0,3}; empty gives 0. Returns false on Escape.
bool ReadCount(uint16_t* count) {
  std::string text;
  if (LineInput(text, 3, true) != 0) return false;
  uint16_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  *count = value;
  return true;
}

void SetDisplayMode(uint8_t mode) {
  if (Window* window = SearchWindow()) window->display_mode = mode;
}

}  // namespace

uint16_t ViewDialog() {
  for (;;) {
    ClearLine();
    (void)PrintMessage(PromptMessages[84]);
    const uint16_t key = ReadPromptKey("<>xadd\x1b");
    switch (key) {
      case 0:
      case 1: {
        uint16_t& count = key == 0 ? g_view.context_before : g_view.context_after;
        uint16_t value = 0;
        if (!ReadCount(&value)) {
          ClearLine();
          return key;
        }
        count = value;
        (key == 0 ? g_view.lines_before : g_view.lines_after) = false;
        (void)PrintMessage("\n");
        break;
      }
      case 2:
        (void)PrintMessage("\n");
        SetDisplayMode('x');
        break;
      case 3:
        (void)PrintMessage("\n");
        SetDisplayMode('t');
        break;
      case 4:
      case 5:
        return kViewShowAgain;
      default:
        ClearLine();
        return kViewEscape;
    }
  }
}

}  // namespace vdx
