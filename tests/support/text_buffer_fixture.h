// Buffers and windows for the text buffer and cursor tests, opened and
// selected the way the window code does it, without the window table's
// operations: a file's first block is read, a window shows it, and one
// window at a time is the search window (g_windows.work).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/fault_injection.h"
#include "host/file_system.h"
#include "text/cursor.h"
#include "text/swap_file.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx::test {

class TextBufferFixture {
 public:
  TextBufferFixture() { Clear(); }
  ~TextBufferFixture() { CloseAll(); }

  // Opens `path` into a new buffer and a window on it; returns the window.
  int Open(const std::string& path) {
    auto buffer = std::make_unique<TextBuffer>();
    buffer->name = path;
    buffer->swap_name = path;
    EXPECT_EQ(OpenFileForReading(path, &buffer->source), kOk) << path;
    TextBlock* first = nullptr;
    EXPECT_EQ(NewBlock(buffer.get(), &first), kOk);
    first->kind = kBlockFileText;
    first->state = kBlockFirst | kBlockUnread;
    PinBlock(first);
    buffer->first = {RefForm::kMemory, SlotIndexOf(first)};
    EXPECT_EQ(LoadBlockText(first), kOk);
    UnpinBlock(first);
    auto window = std::make_unique<Window>();
    window->kind = kWindowFile;
    window->buffer = buffer.get();
    window->track_lines = buffer->text_flag;
    buffers.push_back(std::move(buffer));
    g_windows.windows.push_back(std::move(window));
    return static_cast<int>(g_windows.windows.size()) - 1;
  }

  // Makes window n the search window (as selecting a window does).
  Window& Select(int n) {
    if (g_windows.search == n) return g_windows.work;
    Deselect();
    g_windows.work = *g_windows.windows[n];
    g_windows.search = static_cast<int16_t>(n);
    EXPECT_EQ(PlaceWindowCursor(g_windows.work), kOk);
    return g_windows.work;
  }

  void Deselect() {
    if (g_windows.search < 0) return;
    ReleaseCursorPins(g_windows.work);
    *g_windows.windows[g_windows.search] = g_windows.work;
    g_windows.search = -1;
  }

  // Every later call of this kind fails, as on a full or dead disk.
  static void FailFromNow(HostCall call) {
    HostFaults& f = g_host_faults;
    f.active = true;
    f.keep_failing = true;
    f.fail_at[static_cast<size_t>(call)] = f.calls[static_cast<size_t>(call)] + 1;
  }

  TextBuffer& BufferOf(int n) { return *g_windows.windows[n]->buffer; }

  // The whole text through the text walk.
  std::string ReadBack(int n) {
    TextWalk walk;
    std::string text;
    EXPECT_EQ(BeginTextWalk(&BufferOf(n), &walk), kOk);
    for (;;) {
      std::span<const uint8_t> piece;
      Status status = NextTextPiece(&walk, &piece);
      EXPECT_EQ(status, kOk);
      if (status != kOk || walk.done) break;
      text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    EndTextWalk(&walk);
    return text;
  }

  void CloseAll() {
    Deselect();
    for (auto& buffer : buffers) {
      DropBufferBlocks(buffer.get());
      CloseSwapFile(buffer.get());
    }
    buffers.clear();
    Clear();
  }

  std::vector<std::unique_ptr<TextBuffer>> buffers;

 private:
  static void Clear() {
    g_windows.windows.clear();
    g_windows.search = -1;
    g_windows.work = Window{};
    ResetPools();
    ResetHostFaults();
  }
};

}  // namespace vdx::test
