// The perform-options dialog: action (set or reset), scope (this file or all
// files), mode and kind, offered only where a change is possible; batch
// mode; and StoreWindowOptions. Called by every dialog and the cmd prompt.
// Prints through console/messages, reads through console/prompt_input and
// reads the window table for the scope rule.
#include "exec/perform_options_dialog.h"

#include <array>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "text/window.h"

namespace vdx {
namespace {

struct ModeRow {
  char letter;
  PerformOptions mask;
  int name;   // PromptMessages index of the word
  int label;  // PromptMessages index of "[x]word"
};

struct KindRow {
  char letter;
  PerformOptions mask;
  int label;
};

// Table order is the order of the prompts.
constexpr std::array<ModeRow, 6> kModes = {{
    {'c', 0x00F0, 50, 71},
    {'s', 0x400F, 51, 72},
    {'d', 0x00FF, 52, 73},
    {'l', 0x8F00, 53, 74},
    {'e', 0x3000, 54, 75},
    {'a', 0xFFFF, 55, 76},
}};
constexpr size_t kLogMode = 3;
constexpr size_t kAllMode = 5;
static_assert(kModes[kLogMode].letter == 'l' && kModes[kAllMode].letter == 'a');

constexpr std::array<KindRow, 6> kKinds = {{
    {'m', 0x0111, 61},
    {'r', 0x1222, 62},
    {'w', 0x2888, 63},
    {'s', 0x0444, 64},
    {'o', 0xC000, 65},
    {'a', 0xFFFF, 66},
}};

constexpr int kWordReset = 48;
constexpr int kWordSet = 49;
constexpr int kWordThisFile = 59;
constexpr int kWordAllFiles = 60;

// Without a log file the log bits are never offered.
PerformOptions ModeMask(size_t mode) {
  if (LogFileOpen()) return kModes[mode].mask;
  if (mode == kLogMode) return 0x0000;
  if (mode == kAllMode) return 0x70FF;
  return kModes[mode].mask;
}

struct Choice {
  bool set = true;          // set or reset
  bool all_files = false;   // scope
  PerformOptions this_file = 0;
  PerformOptions all = 0;
};

// A choice of bits is offered when applying it changes at least one word of
// the scope: for set, some bit is clear in one of them; for reset, some bit
// is set in one of them.
bool Offered(const Choice& c, PerformOptions bits) {
  if (bits == 0) return false;
  PerformOptions have = c.set ? c.this_file : PerformOptions(~c.this_file);
  if (c.all_files) {
    have &= c.set ? c.all : PerformOptions(~c.all);
  }
  return (have & bits) != bits;
}

const char* ActionWord(const Choice& c) {
  return PromptMessages[c.set ? kWordSet : kWordReset];
}

enum class Next { kMainPrompt, kModeChoice };

// Kind choice and apply, repeated after every change. Returns where to go.
Next ChooseKinds(Choice& c, size_t mode, uint16_t& result) {
  const PerformOptions mode_mask = ModeMask(mode);
  for (;;) {
    ClearLine();
    std::string keys;
    std::array<PerformOptions, kKinds.size()> bits_of{};
    for (const KindRow& kind : kKinds) {
      const PerformOptions bits = kind.mask & mode_mask;
      if (!Offered(c, bits)) continue;
      if (keys.empty()) {
        (void)PrintMessage(PromptMessages[56], ActionWord(c),
                           PromptMessages[kModes[mode].name]);
      } else {
        (void)PrintMessage("/");
      }
      (void)PrintMessage(PromptMessages[kind.label]);
      bits_of[keys.size()] = bits;
      keys.push_back(kind.letter);
    }
    if (keys.empty()) {
      if (mode == kAllMode) {
        (void)PrintMessage(PromptMessages[69], ActionWord(c));
        return Next::kMainPrompt;
      }
      (void)PrintMessage(PromptMessages[68], PromptMessages[kModes[mode].name],
                         ActionWord(c));
      return Next::kModeChoice;
    }
    (void)PrintMessage(" / ");
    (void)PrintMessage(PromptMessages[67]);
    const size_t count = keys.size();
    keys.push_back(static_cast<char>(kKeyEscape));
    const uint16_t key = ReadPromptKey(keys);
    if (key >= count) return Next::kModeChoice;
    const PerformOptions bits = bits_of[key];
    if (c.set) {
      c.this_file |= bits;
      if (c.all_files) c.all |= bits;
    } else {
      c.this_file &= PerformOptions(~bits);
      if (c.all_files) c.all &= PerformOptions(~bits);
    }
    result |= kOptionsThisFile;
    if (c.all_files) result |= kOptionsAllFiles;
  }
}

// Mode choice; returns to the main prompt on Escape or when nothing is left.
void ChooseModes(Choice& c, uint16_t& result) {
  for (;;) {
    ClearLine();
    std::string keys;
    std::array<size_t, kModes.size()> mode_of{};
    for (size_t m = 0; m < kModes.size(); ++m) {
      if (!Offered(c, ModeMask(m))) continue;
      if (keys.empty()) {
        (void)PrintMessage("%s ", ActionWord(c));
      } else {
        (void)PrintMessage("/");
      }
      (void)PrintMessage(PromptMessages[kModes[m].label]);
      mode_of[keys.size()] = m;
      keys.push_back(kModes[m].letter);
    }
    if (keys.empty()) {
      (void)PrintMessage(PromptMessages[69], ActionWord(c));
      return;
    }
    (void)PrintMessage(PromptMessages[70]);
    const size_t count = keys.size();
    keys.push_back(static_cast<char>(kKeyEscape));
    const uint16_t key = ReadPromptKey(keys);
    if (key >= count) return;
    if (ChooseKinds(c, mode_of[key], result) == Next::kMainPrompt) return;
  }
}

}  // namespace

bool MainWindowIsSearchWindow() {
  return g_windows.main_window == g_windows.search;
}

void StoreWindowOptions(uint16_t which) {
  if ((which & kOptionsThisFile) == 0) return;
  if (Window* window = SearchWindow()) {
    window->options = g_run.this_file_options;
  }
}

int16_t BatchModeDialog(PerformOptions& this_file, PerformOptions& all_files) {
  ClearLine();
  uint16_t key;
  if (MainWindowIsSearchWindow()) {
    (void)PrintMessage(PromptMessages[21]);
    key = ReadPromptKey("ta\x1b");
  } else {
    (void)PrintMessage(PromptMessages[81]);
    key = ReadPromptKey("tt\x1b");
  }
  if (key == 2) return -1;
  const bool all = key == 1;
  ClearLine();
  (void)PrintMessage(PromptMessages[22],
                     PromptMessages[all ? kWordAllFiles : kWordThisFile]);
  this_file &= kBatchModeKeep;
  if (!all) return kOptionsThisFile;
  all_files &= kBatchModeKeep;
  return kOptionsThisFile | kOptionsAllFiles;
}

// dialog -> { ('+' | '-') scope mode kind* | 'b' batch | 'o' | 'c' }
uint16_t PerformOptionsDialog(PerformOptions& this_file,
                              PerformOptions& all_files) {
  const uint8_t previous_mode = SetOutputMode(kModePrompt);
  Choice c;
  c.this_file = this_file;
  c.all = all_files;
  uint16_t result = 0;
  for (;;) {
    ClearLine();
    (void)PrintMessage(PromptMessages[47]);
    const uint16_t key = ReadPromptKey("-+boc");
    if (key == 4) {  // cancel: nothing is stored
      ClearLine();
      SetOutputMode(previous_mode);
      return 0;
    }
    if (key == 3) {
      ClearLine();
      break;
    }
    if (key == 2) {
      const int16_t r = BatchModeDialog(c.this_file, c.all);
      if (r < 0) continue;
      result |= static_cast<uint16_t>(r);
      break;
    }
    c.set = key == 1;
    c.all_files = false;
    if (MainWindowIsSearchWindow()) {
      ClearLine();
      (void)PrintMessage(PromptMessages[46], ActionWord(c));
      const uint16_t scope = ReadPromptKey("ta\x1b");
      if (scope == 2) continue;
      c.all_files = scope == 1;
    }
    ClearLine();
    (void)PrintMessage(PromptMessages[58], ActionWord(c),
                       PromptMessages[c.all_files ? kWordAllFiles : kWordThisFile]);
    ChooseModes(c, result);
  }
  // Commit.
  const bool main_is_search = MainWindowIsSearchWindow();
  this_file = c.this_file;
  if (this_file == 0 && main_is_search) g_run.stop = 1;
  if (main_is_search) {
    all_files = c.all;
    if (all_files == 0) g_run.run_aborted = 1;
  }
  SetOutputMode(previous_mode);
  return result;
}

}  // namespace vdx
