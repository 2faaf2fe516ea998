// The screen back ends: what the console model draws on. A grid of byte
// cells with PC attributes, a cursor, scrolling up by one line and a cursor
// shape. Back ends: ANSI terminal, plain-text stream (a transcript), and an
// in-memory screen for tests. Used by console/console; cells are drawn safe
// through host/glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdx {

enum class CursorShape : uint8_t { kDefault, kBlock, kUnderline };

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int Columns() const = 0;  // at most 255
  virtual int Rows() const = 0;     // at most 255
  // Cursor position at start-up.
  virtual void GetStartCursor(int* column, int* row) = 0;
  virtual uint8_t StartAttribute() const { return 0x07; }
  virtual void SetCursor(int column, int row) = 0;
  // Writes count cells of byte ch with attribute attr from (column, row),
  // not past the end of the row; the cursor is not moved.
  virtual void PutCells(int column, int row, uint8_t ch, uint8_t attr,
                        int count) = 0;
  // Writes the bytes of text as cells with attribute attr from (column,
  // row), the cursor after each as it goes, as PutCells and SetCursor a
  // cell at a time do; text ends before the row's last column. A screen
  // may do it at once.
  virtual void PutText(int column, int row, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      const int at = column + static_cast<int>(i);
      PutCells(at, row, static_cast<uint8_t>(text[i]), attr, 1);
      SetCursor(at + 1, row);
    }
  }
  // The whole screen moves up one row; the new last row is blank in attr.
  virtual void ScrollUp(uint8_t attr) = 0;
  // The console is about to clear row (blanks over the whole row).
  virtual void ClearRow(int row, uint8_t attr) { PutCells(0, row, ' ', attr, Columns()); }
  // The character just written wrapped past the last column into the next
  // row: a continuation, not a line break.
  virtual void MarkWrap() {}
  virtual void SetCursorShape(CursorShape shape) = 0;
  // A key is about to be read: the user must see everything written.
  virtual void BeforeKeyRead() { Flush(); }
  // A line of text is being edited in place (line input) or is done.
  virtual void SetLineEditing(bool /*on*/) {}
  virtual void Flush() = 0;
  // The window has changed size since the last call: gives the new size
  // and where the cursor is now; the drawn cells are forgotten.
  virtual bool TakeNewSize(int* /*columns*/, int* /*rows*/, int* /*column*/,
                           int* /*row*/) {
    return false;
  }
  // A long scan of a file: done of total bytes. Only the terminal shows
  // it, as a status line of its own that goes as soon as anything else is
  // drawn; it is no cell of the screen and never part of a transcript.
  virtual bool ShowsProgress() const { return false; }
  virtual void ShowProgress(std::string_view /*name*/, int64_t /*done*/,
                            int64_t /*total*/) {}
  // Another program wrote to the terminal: forget the drawn cells and
  // give the cursor's position now, when it can be known.
  virtual bool Resynchronize(int* /*column*/, int* /*row*/) { return false; }
};

// ANSI/VT terminal on fd (normal screen, never the alternate one). The
// start cursor is asked with a cursor-position report, read from input_fd,
// when ask_cursor.
std::unique_ptr<Screen> MakeTerminalScreen(int fd, bool ask_cursor,
                                           int input_fd = 0);
// Plain-text transcript on fd: 80 x 25, no escape sequences.
std::unique_ptr<Screen> MakeStreamScreen(int fd);

// In-memory screen for tests: cells and attributes readable, and the
// transcript the stream back end would have written.
class TranscriptWriter;

class MemoryScreen : public Screen {
 public:
  MemoryScreen(int columns = 80, int rows = 25);
  ~MemoryScreen() override;
  int Columns() const override { return columns_; }
  int Rows() const override { return rows_; }
  void GetStartCursor(int* column, int* row) override;
  uint8_t StartAttribute() const override { return start_attribute_; }
  void SetCursor(int column, int row) override;
  void PutCells(int column, int row, uint8_t ch, uint8_t attr,
                int count) override;
  void PutText(int column, int row, std::string_view text, uint8_t attr) override;
  void ScrollUp(uint8_t attr) override;
  void ClearRow(int row, uint8_t attr) override;
  void MarkWrap() override;
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  void BeforeKeyRead() override;
  void SetLineEditing(bool on) override;
  void Flush() override {}
  bool TakeNewSize(int* columns, int* rows, int* column, int* row) override;

  // The window changes size (cells kept where they still fit); the
  // console learns it at its next TakeNewSize.
  void Resize(int columns, int rows);

  uint8_t CellAt(int column, int row) const;
  uint8_t AttributeAt(int column, int row) const;
  std::string RowText(int row) const;  // trailing blanks dropped
  // What the stream back end would have written so far; with finish, as
  // it writes at the end (an unfinished line ended).
  std::string Transcript(bool finish = false) const;
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  CursorShape shape() const { return shape_; }
  int scroll_count() const { return scroll_count_; }

  int start_column = 0;
  int start_row = 24;
  uint8_t start_attribute_ = 0x07;

 private:
  int columns_, rows_;
  std::vector<uint8_t> cells_, attrs_;
  int cursor_column_ = 0, cursor_row_ = 0;
  CursorShape shape_ = CursorShape::kDefault;
  int scroll_count_ = 0;
  bool resized_ = false;
  std::unique_ptr<TranscriptWriter> transcript_;
};

}  // namespace vdx
