// Prompt keys and the line editor. Called by the dialogs, the listing
// interrupt and $input; reads keys and echoes through console/console.
#include "console/prompt_input.h"

#include "console/console.h"

namespace vdx {

namespace {

// Cursor shape for the editor's mode: the full block while inserting,
// the low cursor while overwriting; set only when it changes.
void ShowEditMode(bool overwrite) {
  Console& k = g_console;
  uint8_t state = overwrite ? 0 : 1;
  if (k.cursor_shape_state == state) return;
  k.cursor_shape_state = state;
  SetCursorShape(overwrite ? CursorShape::kUnderline : CursorShape::kBlock);
  FlushConsole();
}

uint8_t FoldKey(int key) {
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  return static_cast<uint8_t>(key);
}

// What a prompt takes when no key will ever come: quit, else Escape, else
// the last key of the set.
uint16_t SafeAnswer(std::string_view key_set) {
  if (key_set.empty()) return 0;
  size_t at = key_set.find('q');
  if (at == std::string_view::npos) at = key_set.find('\x1b');
  if (at == std::string_view::npos) at = key_set.size() - 1;
  return static_cast<uint16_t>(at);
}

uint16_t EditingKey(int scan) {
  switch (scan) {
    case 0x47: return kKeyHome;
    case 0x4B: return kKeyLeft;
    case 0x4D: return kKeyRight;
    case 0x4F: return kKeyEnd;
    case 0x53: return kKeyDelete;
    default: return 0;
  }
}

void WriteText(const std::string& text, size_t from) {
  if (from < text.size()) WriteBytes(text.data() + from, text.size() - from);
}

}  // namespace

uint16_t ReadPromptKey(std::string_view key_set) {
  for (;;) {
    ShowEditMode(false);
    int key = ReadKey();
    if (key == 0) {
      // Extended keys never match a key set.
      if (ReadKey() != kEndOfInput) continue;
      key = kEndOfInput;
    }
    if (key == kEndOfInput) {
      uint16_t index = SafeAnswer(key_set);
      if (index < key_set.size() && static_cast<uint8_t>(key_set[index]) >= 32)
        PutCharacter(static_cast<uint8_t>(key_set[index]));
      return index;
    }
    uint8_t c = FoldKey(key);
    // A line feed from a pipe is the Enter of a script.
    if (c == '\n' && key_set.find('\n') == std::string_view::npos) c = '\r';
    size_t at = key_set.find(static_cast<char>(c));
    if (at == std::string_view::npos) continue;
    if (c >= 32) PutCharacter(c);
    return static_cast<uint16_t>(at);
  }
}

uint16_t ReadPromptKey() {
  for (;;) {
    ShowEditMode(InsertToggle());
    int key = ReadKey();
    if (key == kEndOfInput) return kKeyEscape;
    // Typed text keeps its case: host names are case-sensitive.
    if (key != 0) return static_cast<uint8_t>(key);
    int scan = ReadKey();
    if (scan == kEndOfInput) return kKeyEscape;
    if (uint16_t code = EditingKey(scan)) return code;
  }
}

namespace {

// Marks the line as edited for the time of LineInput.
struct LineEditScope {
  LineEditScope() { SetLineEditing(true); }
  ~LineEditScope() { SetLineEditing(false); }
};

}  // namespace

int16_t LineInput(std::string& text, uint16_t max_length, bool digits_only) {
  LineEditScope editing;
  if (text.size() > max_length) text.resize(max_length);
  size_t pos = text.size();
  WriteText(text, 0);
  for (;;) {
    uint16_t key = ReadPromptKey();
    switch (key) {
      // The cursor goes to the end of the text first, so that what
      // follows starts after all of it, even when it wraps.
      case kKeyEscape:
        MoveCursor(static_cast<int>(text.size() - pos));
        text.clear();
        return -1;
      case 13:
      case 10:
        MoveCursor(static_cast<int>(text.size() - pos));
        return 0;
      case 8:
      case kKeyDelete: {
        if (key == 8) {
          if (pos == 0) break;
          MoveCursor(-1);
          --pos;
        } else if (pos >= text.size()) {
          break;
        }
        text.erase(pos, 1);
        WriteText(text, pos);
        // Blank the old last cell and come back to pos.
        PutCharacter(' ');
        MoveCursor(-static_cast<int>(text.size() - pos + 1));
        break;
      }
      case kKeyLeft:
        if (pos > 0) {
          --pos;
          MoveCursor(-1);
        }
        break;
      case kKeyRight:
        if (pos < text.size()) {
          ++pos;
          MoveCursor(1);
        }
        break;
      case kKeyHome:
        MoveCursor(-static_cast<int>(pos));
        pos = 0;
        break;
      case kKeyEnd:
        MoveCursor(static_cast<int>(text.size() - pos));
        pos = text.size();
        break;
      default: {
        if (key < 32 || key > 255) break;
        char c = static_cast<char>(key);
        if (digits_only && (c < '0' || c > '9')) break;
        bool overwrite = g_console.cursor_shape_state == 0;
        if (overwrite && pos < text.size()) {
          text[pos] = c;
        } else if (text.size() < max_length) {
          text.insert(pos, 1, c);
        } else {
          break;
        }
        WriteText(text, pos);
        ++pos;
        MoveCursor(-static_cast<int>(text.size() - pos));
        break;
      }
    }
  }
}

}  // namespace vdx
