// Windows: the window and buffer tables, opening windows on files and
// variables, selecting the search window through the work area, closing
// windows with the matched-files and modified-files counting, and the
// variable-window upkeep for the value layer. Called by the per-file
// driver, the run loop, the built-ins, the dialogs and the run sequence;
// uses the text buffer, the cursors, the text files and the dialog hooks.
//
// Invariants:
//  1. windows[n] is null exactly when n is not an open window; the search
//     window's entry is a stale copy of `work` while search == n.
//  2. Only the search window holds pins (kMainPinned / kReadPinned in work).
//  3. A buffer's window_count is the number of open windows showing it;
//     a variable buffer's variable has the same window_count.
#include "text/window.h"

#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/patch_output.h"
#include "text/text_buffer.h"
#include "text/text_file.h"
#include "text/text_hooks.h"

namespace vdx {

WindowTable g_windows;

namespace {

constexpr size_t kTableStep = 4;

// Where a new buffer's swap file will go, given the place it would take
// beside its text. A run that writes nothing into the tree (a patch, a
// dry run) keeps its swap files in the temporary directory: a tree it may
// not write to can be previewed, and one it may is left exactly as it
// was, even after kill -9.
std::string SwapModelPath(const std::string& beside) {
  const PerformOptions options = g_run.this_file_options;
  const bool writes_tree =
      !PatchOutputActive() && (options & kExecuteReplace) && (options & kExecuteWrite);
  return writes_tree ? beside : PatchTextModelPath();
}

// Grows a table by whole steps until index fits.
template <typename T>
void GrowTo(std::vector<T>& table, size_t index) {
  while (table.size() <= index) table.resize(table.size() + kTableStep);
}

// The lowest free entry from 1 up, growing the table when none is free.
template <typename T>
size_t LowestFreeFromOne(std::vector<T>& table) {
  for (size_t i = 1; i < table.size(); ++i)
    if (!table[i]) return i;
  size_t index = table.size() < 1 ? 1 : table.size();
  GrowTo(table, index);
  return index;
}

size_t WindowNumberFor(int16_t requested) {
  auto& table = g_windows.windows;
  if (requested >= 0) {
    size_t n = static_cast<size_t>(requested);
    if (n >= table.size() || !table[n]) {
      GrowTo(table, n);
      return n;
    }
  }
  return LowestFreeFromOne(table);
}

// Frees a buffer record that no window shows, closing its files.
Status DiscardBuffer(int16_t index) {
  TextBuffer* buffer = g_windows.buffers[static_cast<size_t>(index)].get();
  DropBufferBlocks(buffer);
  Status st = FinishText(*buffer);
  g_windows.buffers[static_cast<size_t>(index)].reset();
  if (g_windows.main_buffer == index) g_windows.main_buffer = -1;
  return st;
}

void MirrorWindowCount(TextBuffer& buffer) {
  if (buffer.kind == 'v' && buffer.variable != nullptr)
    buffer.variable->window_count =
        static_cast<uint16_t>(buffer.window_count < 0 ? 0 : buffer.window_count);
}

// The whole text of a buffer (a variable text is one short block).
Status ReadBufferText(TextBuffer& buffer, std::string* out) {
  out->clear();
  TextWalk walk;
  Status st = BeginTextWalk(&buffer, &walk);
  while (st == kOk && !walk.done) {
    std::span<const uint8_t> piece;
    st = NextTextPiece(&walk, &piece);
    if (st == kOk) out->append(reinterpret_cast<const char*>(piece.data()), piece.size());
  }
  EndTextWalk(&walk);
  return st;
}

// The main block of a window when it is a memory reference, else null.
TextBlock* MainBlockInMemory(const Window& w) {
  return (w.cursor_flags & kMainMemoryRef) ? w.main_block : nullptr;
}

// Puts a variable window at the start of the variable's current string:
// its block holds the string (loaded when needed, then copied over).
void ResetVariableWindow(Window& w, std::string_view text) {
  w.position = 0;
  w.line = 0;
  w.column = 0;
  w.lines_pending = 0;
  w.offset = 0;
  TextBlock* block = MainBlockInMemory(w);
  if (block == nullptr) return;
  size_t length = text.size();
  if (block->HasText()) {
    if (length > block->capacity) length = block->capacity;
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), block->data);
    block->used = static_cast<uint16_t>(length);
    // Any copy in the swap file is stale now.
    block->state |= kBlockDirty;
    w.pointer = block->data;
  } else {
    // Read again from the variable when it is next needed.
    block->state &= static_cast<uint8_t>(~(kBlockInSwap | kBlockDirty | kBlockChanged));
    block->text_position = -1;
    block->used = static_cast<uint16_t>(length);
    w.pointer = nullptr;
  }
  w.ahead = block->used;
}

// Closes window n; the caller has checked that it is open.
Status CloseOneWindow(int n, Status* first_failure) {
  (void)SelectWindow(n);
  Window& w = g_windows.work;
  TextBuffer* buffer = w.buffer;
  Status result = kOk;
  if (buffer->main_file && w.matches != 0) ++g_run.matched_files;
  --buffer->window_count;
  MirrorWindowCount(*buffer);
  if (w.kind & kWindowFile) CallStatisticsReport();

  if (buffer->window_count <= 0) {
    bool written = false;
    if (buffer->kind == 'v') {
      if (buffer->modified) {
        buffer->modified = 0;
        std::string text;
        result = ReadBufferText(*buffer, &text);
        if (result == kOk && buffer->variable != nullptr)
          result = SetString(*buffer->variable, text);
      }
    } else if (buffer->modified) {
      buffer->modified = 0;
      Status st = BeginWrite(*buffer);
      if (st == kOk && buffer->output.IsOpen()) {
        st = WriteText(*buffer);
        written = st == kOk;
      }
      if (st != kOk) {
        // A text that lost part of itself was reported when it failed.
        if (buffer->io_error == kOk) ReportWriteFailure(*buffer, st, "");
        result = st;
      }
    }
    bool main_file = buffer->main_file != 0;
    ReleaseCursorPins(w);
    Status finished = DiscardBuffer(w.buffer_index);
    if (finished != kOk) {
      result = finished;  // reported by FinishText
    } else if (written && main_file) {
      ++g_run.modified_files;
    }
  } else {
    ReleaseCursorPins(w);
  }

  g_windows.windows[static_cast<size_t>(n)].reset();
  if (g_windows.main_window == n) g_windows.main_window = -1;
  g_windows.search = -1;
  g_windows.work = Window{};
  if (result != kOk && *first_failure == kOk) *first_failure = result;
  return result;
}

}  // namespace

void ResetWindows() {
  for (auto& buffer : g_windows.buffers) {
    if (!buffer) continue;
    DropBufferBlocks(buffer.get());
    (void)CloseFile(buffer->source);
    (void)SettleOutput(*buffer);
    (void)CloseFile(buffer->output);
    if (!buffer->temp_name.empty()) (void)RemoveFile(buffer->temp_name);
    buffer->temp_name.clear();
    (void)FinishText(*buffer);
  }
  g_windows.windows.clear();
  g_windows.buffers.clear();
  g_windows.search = -1;
  g_windows.work = Window{};
  g_windows.main_window = -1;
  g_windows.main_buffer = -1;
}

bool IsOpenWindow(int n) {
  return n >= 0 && static_cast<size_t>(n) < g_windows.windows.size() &&
         g_windows.windows[static_cast<size_t>(n)] != nullptr;
}

Window* WindowAt(int n) {
  if (!IsOpenWindow(n)) return nullptr;
  if (n == g_windows.search) return &g_windows.work;
  return g_windows.windows[static_cast<size_t>(n)].get();
}

Status OpenWindow(Value* name, char mode, int16_t* number, const FilePlace* place) {
  int16_t requested = *number;
  *number = -1;
  if (mode != 'r' && mode != 'w' && mode != 'n' && mode != 'v') return kErrInvalidOpenMode;
  if (name == nullptr) return kErrInvalidName;

  int16_t buffer_index = -1;
  if (mode == 'v') {
    for (size_t i = 0; i < g_windows.buffers.size(); ++i) {
      TextBuffer* b = g_windows.buffers[i].get();
      if (b != nullptr && b->kind == 'v' && b->variable == name) {
        buffer_index = static_cast<int16_t>(i);
        break;
      }
    }
  }

  if (buffer_index < 0) {
    std::string file_name;
    if (mode != 'v') {
      std::string_view text;
      Status st = GetString(*name, &text);
      if (st != kOk) return st;
      file_name.assign(text);
    }
    size_t index = LowestFreeFromOne(g_windows.buffers);
    g_windows.buffers[index] = std::make_unique<TextBuffer>();
    TextBuffer& buffer = *g_windows.buffers[index];
    buffer_index = static_cast<int16_t>(index);
    if (mode == 'v') {
      buffer.kind = 'v';
      buffer.open_mode = 'w';
      buffer.variable = name;
      buffer.swap_name = SwapModelPath(".\\x");  // the working directory
    } else {
      buffer.kind = 'f';
      buffer.open_mode = mode;
      buffer.name = file_name;
      buffer.swap_name = SwapModelPath(file_name);
      if (place != nullptr) buffer.place = *place;
    }
    Status st = OpenText(buffer);
    if (st != kOk) {
      (void)DiscardBuffer(buffer_index);
      return st;
    }
  }

  TextBuffer& buffer = *g_windows.buffers[static_cast<size_t>(buffer_index)];
  size_t n = WindowNumberFor(requested);
  auto window = std::make_unique<Window>();
  window->kind = buffer.kind == 'v' ? kWindowVariable : kWindowFile;
  window->buffer = &buffer;
  window->buffer_index = buffer_index;
  ++buffer.window_count;
  MirrorWindowCount(buffer);
  window->track_lines = buffer.text_flag;
  window->display_mode = buffer.text_flag ? 't' : 'x';
  window->options = g_run.all_files_options;
  g_windows.windows[n] = std::move(window);
  *number = static_cast<int16_t>(n);
  return kOk;
}

Status SelectWindow(int n) {
  if (n == g_windows.search) return kOk;
  if (n >= 0 && !IsOpenWindow(n)) return kErrCannotCloseWindow;

  if (g_windows.search >= 0) {
    int old = g_windows.search;
    ReleaseCursorPins(g_windows.work);
    *g_windows.windows[static_cast<size_t>(old)] = g_windows.work;
    g_windows.search = -1;
    g_windows.work = Window{};
    if (g_windows.windows[static_cast<size_t>(old)]->kind & kWindowTemporary)
      (void)CloseWindow(old);
  }
  if (n < 0) return kOk;
  // Closing the temporary window above closed only that window.
  if (!IsOpenWindow(n)) return kErrCannotCloseWindow;

  g_windows.work = *g_windows.windows[static_cast<size_t>(n)];
  g_windows.search = static_cast<int16_t>(n);
  Window& w = g_windows.work;
  TextBuffer* buffer = w.buffer;

  TextBlock* block = nullptr;
  if (w.cursor_flags & kMainSwapRef) {
    if (FetchBlock(buffer, w.main_swap, &block) != kOk) block = nullptr;
  }
  if (w.cursor_flags & kMainMemoryRef) block = w.main_block;  // a fetch may have set it
  if (block == nullptr && FirstBlock(buffer, &block) != kOk) block = nullptr;
  if (block != nullptr) {
    w.main_block = block;
    w.cursor_flags = static_cast<uint8_t>((w.cursor_flags & ~kMainSwapRef) | kMainMemoryRef);
    PinBlock(block);
    w.cursor_flags |= kMainPinned;
  }
  if ((w.cursor_flags & kReadMemoryRef) && !(w.cursor_flags & kReadPinned) &&
      w.read_block != nullptr) {
    PinBlock(w.read_block);
    w.cursor_flags |= kReadPinned;
  }

  if ((w.kind & kWindowVariable) && buffer->variable != nullptr && block != nullptr) {
    // The variable may have been assigned meanwhile: the window shows its
    // current string (a changed window text has been handed back first).
    std::string_view text;
    // A changed text that could not be handed back stays as it is.
    if (GetString(*buffer->variable, &text) == kOk && !buffer->modified) {
      std::string copy(text);
      if (!block->HasText()) (void)LoadBlockText(block);
      int32_t position = w.position;
      ResetVariableWindow(w, copy);
      w.position = position;
    }
  }

  (void)SeekCursor(w);
  w.hit = 1;
  w.end_reached = 0;
  g_run.this_file_options = w.options;
  return kOk;
}

Status CloseWindow(int n) {
  Status failure = kOk;
  if (n >= 0) {
    if (!IsOpenWindow(n)) return kErrInvalidWindow;
    int entry_search = g_windows.search;
    (void)CloseOneWindow(n, &failure);
    if (entry_search >= 0 && entry_search != n && IsOpenWindow(entry_search))
      (void)SelectWindow(entry_search);
    return failure;
  }
  (void)SelectWindow(-1);
  for (size_t i = 0; i < g_windows.windows.size(); ++i)
    if (g_windows.windows[i]) (void)CloseOneWindow(static_cast<int>(i), &failure);
  return failure;
}

Status CloseWindowsOfBuffer(int buffer_number) {
  for (size_t i = 0; i < g_windows.windows.size(); ++i) {
    Window* w = WindowAt(static_cast<int>(i));
    if (w != nullptr && w->buffer_index == buffer_number) (void)CloseWindow(static_cast<int>(i));
  }
  return kOk;
}

Status OpenVariableWindow(Value* variable) {
  int16_t number = -1;
  Status st = OpenWindow(variable, 'v', &number);
  if (st != kOk) return st;
  g_windows.windows[static_cast<size_t>(number)]->kind |= kWindowTemporary;
  return SelectWindow(number);
}

std::string CheckWindows() {
  const WindowTable& t = g_windows;
  if (t.search >= 0 && !IsOpenWindow(t.search)) return "search window is not open";
  std::vector<int> shown(t.buffers.size(), 0);
  for (size_t i = 0; i < t.windows.size(); ++i) {
    const Window* w = WindowAt(static_cast<int>(i));
    if (w == nullptr) continue;
    size_t b = static_cast<size_t>(w->buffer_index);
    if (w->buffer_index < 1 || b >= t.buffers.size() || t.buffers[b].get() != w->buffer)
      return "window " + std::to_string(i) + " shows no buffer of the table";
    ++shown[b];
    bool pins = (w->cursor_flags & (kMainPinned | kReadPinned)) != 0;
    if (pins && static_cast<int>(i) != t.search)
      return "window " + std::to_string(i) + " holds pins but is not current";
  }
  for (size_t b = 0; b < t.buffers.size(); ++b) {
    const TextBuffer* buffer = t.buffers[b].get();
    if (buffer == nullptr) continue;
    if (buffer->window_count != shown[b] || shown[b] == 0)
      return "buffer " + std::to_string(b) + " counts " + std::to_string(buffer->window_count) +
             " windows, shown by " + std::to_string(shown[b]);
    if (buffer->kind == 'v' && buffer->variable != nullptr &&
        buffer->variable->window_count != buffer->window_count)
      return "variable of buffer " + std::to_string(b) + " has another window count";
  }
  return "";
}

bool SearchTextFailed() {
  const Window* w = SearchWindow();
  return w != nullptr && w->buffer != nullptr && w->buffer->io_error != kOk;
}

void InstallTextHooks() {
  g_value_hooks.take_window_text = [](const Value& value, std::string* out) {
    return TakeVariableWindowText(value, out);
  };
  g_value_hooks.update_windows = [](Value& value) { UpdateVariableWindows(value); };
}

bool TakeVariableWindowText(const Value& variable, std::string* out) {
  for (auto& buffer : g_windows.buffers) {
    if (!buffer || buffer->kind != 'v' || buffer->variable != &variable || !buffer->modified)
      continue;
    if (ReadBufferText(*buffer, out) != kOk) return false;
    buffer->modified = 0;
    return true;
  }
  return false;
}

void UpdateVariableWindows(Value& variable) {
  std::string_view text(variable.text);
  for (size_t i = 0; i < g_windows.windows.size(); ++i) {
    Window* w = WindowAt(static_cast<int>(i));
    if (w == nullptr || !(w->kind & kWindowVariable) || w->buffer->variable != &variable)
      continue;
    w->buffer->modified = 0;
    ResetVariableWindow(*w, text);
  }
}

}  // namespace vdx
