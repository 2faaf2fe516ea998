// The in-memory screen for tests: a cell and attribute grid, the cursor,
// the cursor shape, a scroll count and the stream transcript of the same
// output. Used by console tests and by tests of the layers above.
#include <algorithm>

#include "host/screen.h"
#include "host/transcript_writer.h"

namespace vdx {

// The grids and the transcript are sized from the clamped members, not from the raw arguments, so
// even a request for 0 columns gives a grid of at least one cell. start_row begins as the last
// row.
MemoryScreen::MemoryScreen(int columns, int rows)
    : columns_(std::clamp(columns, 1, 255)),
      rows_(std::clamp(rows, 1, 255)),
      cells_(static_cast<size_t>(columns_ * rows_), ' '),
      attrs_(static_cast<size_t>(columns_ * rows_), 0x07),
      transcript_(std::make_unique<TranscriptWriter>(columns_)) {
  start_row = rows_ - 1;
}

// Defined here because destroying the unique_ptr member needs TranscriptWriter to be a complete
// type.
MemoryScreen::~MemoryScreen() = default;

// Clamps the start position to the grid, makes it the current cursor and starts the transcript on
// the same row, so that all three agree.
void MemoryScreen::GetStartCursor(int* column, int* row) {
  *column = std::clamp(start_column, 0, columns_ - 1);
  *row = std::clamp(start_row, 0, rows_ - 1);
  cursor_column_ = *column;
  cursor_row_ = *row;
  transcript_->Start(*row);
}

// Stores the position unclamped: PutText may leave the column at columns_, one past the last cell.
// The transcript is told only the row.
void MemoryScreen::SetCursor(int column, int row) {
  cursor_column_ = column;
  cursor_row_ = row;
  transcript_->MoveTo(row);
}

void MemoryScreen::PutCells(int column, int row, uint8_t ch, uint8_t attr,
                            int count) {
  if (row < 0 || row >= rows_ || column < 0) return;
  // Clips at the right edge: on 80 columns, 5 cells at column 78 become 2. From column 80 on,
  // count is zero or less, and neither the grid nor the transcript changes.
  count = std::min(count, columns_ - column);
  for (int i = 0; i < count; ++i) {
    size_t at = static_cast<size_t>(row * columns_ + column + i);
    cells_[at] = ch;
    attrs_[at] = attr;
  }
  if (count > 0) transcript_->Put(column, row, ch, count);
}

// The cells at once and the transcript's text at once, as the stream does.
void MemoryScreen::PutText(int column, int row, std::string_view text, uint8_t attr) {
  if (row < 0 || row >= rows_ || column < 0 || text.empty()) return;
  // The max keeps a column past the edge from turning into a huge size_t, which would leave the
  // text uncut and write outside the row.
  text = text.substr(0, static_cast<size_t>(std::max(0, columns_ - column)));
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t at = static_cast<size_t>(row * columns_ + column) + i;
    cells_[at] = static_cast<uint8_t>(text[i]);
    attrs_[at] = attr;
  }
  transcript_->PutText(column, row, text);
  // Unlike PutCells, this moves the cursor, to just after the clipped text; each byte counts as
  // one column.
  SetCursor(column + static_cast<int>(text.size()), row);
}

void MemoryScreen::ScrollUp(uint8_t attr) {
  // Moves every row up by one. The ranges overlap, but std::copy allows that when the destination
  // starts before the source. On a one-row screen nothing is copied and the row is just blanked.
  std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::copy(attrs_.begin() + columns_, attrs_.end(), attrs_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), ' ');
  std::fill(attrs_.end() - columns_, attrs_.end(), attr);
  ++scroll_count_;
  transcript_->Scroll();
}

void MemoryScreen::ClearRow(int row, uint8_t attr) {
  if (row < 0 || row >= rows_) return;
  for (int i = 0; i < columns_; ++i) {
    size_t at = static_cast<size_t>(row * columns_ + i);
    cells_[at] = ' ';
    attrs_[at] = attr;
  }
  transcript_->ClearRow(row);
}

// This and the next two calls leave the grid and the cursor alone and only pass the event to the
// transcript.
void MemoryScreen::MarkWrap() { transcript_->Wrap(); }

void MemoryScreen::BeforeKeyRead() { transcript_->BeforeKeyRead(); }

void MemoryScreen::SetLineEditing(bool on) { transcript_->SetLineEditing(on); }

void MemoryScreen::Resize(int columns, int rows) {
  columns = std::clamp(columns, 1, 255);
  rows = std::clamp(rows, 1, 255);
  std::vector<uint8_t> cells(static_cast<size_t>(columns * rows), ' ');
  std::vector<uint8_t> attrs(cells.size(), 0x07);
  // Keeps the top left part common to both sizes; from 80x25 to 100x20, rows 20 to 24 are dropped
  // and columns 80 to 99 stay blank. CellAt and AttributeAt still use the old columns_ and rows_,
  // so the members may change only after this loop.
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(columns, columns_); ++c) {
      cells[static_cast<size_t>(r * columns + c)] = CellAt(c, r);
      attrs[static_cast<size_t>(r * columns + c)] = AttributeAt(c, r);
    }
  }
  cells_ = std::move(cells);
  attrs_ = std::move(attrs);
  columns_ = columns;
  rows_ = rows;
  cursor_column_ = std::min(cursor_column_, columns_ - 1);
  cursor_row_ = std::min(cursor_row_, rows_ - 1);
  resized_ = true;
}

// Reports a resize once and then clears the flag; several resizes before a call give one report
// with the latest size. On false the outputs are left untouched.
bool MemoryScreen::TakeNewSize(int* columns, int* rows, int* column, int* row) {
  if (!resized_) return false;
  resized_ = false;
  *columns = columns_;
  *rows = rows_;
  *column = cursor_column_;
  *row = cursor_row_;
  return true;
}

// Outside the grid the answer is 0, which a test can tell from a blank cell (' ').
uint8_t MemoryScreen::CellAt(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return 0;
  return cells_[static_cast<size_t>(row * columns_ + column)];
}

uint8_t MemoryScreen::AttributeAt(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return 0;
  return attrs_[static_cast<size_t>(row * columns_ + column)];
}

std::string MemoryScreen::RowText(int row) const {
  if (row < 0 || row >= rows_) return {};
  std::string text(cells_.begin() + row * columns_,
                   cells_.begin() + (row + 1) * columns_);
  // Trailing blanks are trimmed, so a blank row gives an empty string, as does a row outside the
  // grid.
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string MemoryScreen::Transcript(bool finish) const {
  if (!finish) return transcript_->out;
  // Finish runs on a copy, so a test can look at the finished text and go on writing to the live
  // transcript.
  TranscriptWriter copy = *transcript_;
  copy.Finish();
  return copy.out;
}

}  // namespace vdx
