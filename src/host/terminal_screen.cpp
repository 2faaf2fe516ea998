// The terminal screen: ANSI/VT sequences on the normal screen (never the
// alternate one, so the output stays in the scroll-back). Keeps a shadow
// of the cells so that a UTF-8 character written byte by byte is drawn
// once it is complete; every cell is drawn through host/glyphs, so no
// text byte reaches the terminal as a control byte. Chosen by console
// start-up when standard output is a terminal.
//
// A UTF-8 character takes one cell per byte in the console but only its
// display width on the terminal, so a row's terminal columns lag behind
// its cells after such a character; the row is padded at its end instead
// (nothing is drawn there). Cursor positions are turned into terminal
// columns by measuring the row up to them. Per row:
//  1. cells [dirty_lo, dirty_hi) changed since the row was last drawn;
//  2. drawn_cells is the cell where what was drawn ends, drawn_end its
//     terminal column; the terminal shows nothing of ours after it
//     (ClearRow and Resynchronize set drawn_end to the full width so that
//     the next draw erases the rest). A draw starts at or before
//     drawn_cells, so blanks between drawn text are drawn too.
//
// The progress line of a long scan is drawn over the cursor's row and is
// not in the cells; Touched (any change of the screen) takes it away by
// redrawing that row. It appears only after half a second with nothing
// drawn, and is redrawn at most four times a second.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/glyphs.h"
#include "host/screen.h"
#include "host/terminal_mode.h"
#include "host/terminal_size.h"

namespace vdx {

namespace {

constexpr int kMaxCells = 255;
constexpr int kCursorReportWaitMs = 200;
constexpr int64_t kProgressQuietMs = 500;   // nothing drawn for this long
constexpr int64_t kProgressRedrawMs = 250;  // then a few updates a second

int64_t NowMs() {
  struct timespec t = {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A closed or full output loses the text: there is nothing else to do.
void WriteAll(int fd, std::string_view text) { (void)WriteDescriptor(fd, text.data(), text.size()); }

// PC colour numbers (blue 1, green 2, red 4) to ANSI (red 1, green 2,
// blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Reads "ESC [ row ; col R" from fd after asking for it; false on time-out.
bool AskCursorPosition(int out_fd, int in_fd, int* column, int* row) {
  WriteAll(out_fd, "\x1b[6n");
  std::string reply;
  for (;;) {
    char c = 0;
    struct pollfd p = {in_fd, POLLIN, 0};
    int ready = ::poll(&p, 1, kCursorReportWaitMs);
    if (ready <= 0 || ::read(in_fd, &c, 1) != 1) {
      PushBackTerminalInput(reply.data(), static_cast<int>(reply.size()));
      return false;
    }
    reply.push_back(c);
    if (c == 'R' && reply.find("\x1b[") != std::string::npos) break;
    if (reply.size() > 256) {
      PushBackTerminalInput(reply.data(), static_cast<int>(reply.size()));
      return false;
    }
  }
  size_t esc = reply.rfind("\x1b[");
  if (esc == std::string::npos) return false;
  // Keys typed before the report are the user's: keep them.
  PushBackTerminalInput(reply.data(), static_cast<int>(esc));
  int r = 0, k = 0;
  size_t i = esc + 2;
  while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9')
    r = r * 10 + (reply[i++] - '0');
  if (i >= reply.size() || reply[i++] != ';') return false;
  while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9')
    k = k * 10 + (reply[i++] - '0');
  if (r < 1 || k < 1) return false;
  *row = r - 1;
  *column = k - 1;
  return true;
}

class TerminalScreen : public Screen {
 public:
  TerminalScreen(int fd, bool ask_cursor, int input_fd)
      : fd_(fd), input_fd_(input_fd), ask_cursor_(ask_cursor) {
    WatchTerminalSize();
    ReadWindowSize(&columns_, &rows_);
    Allocate(0);
    start_column_ = 0;
    start_row_ = rows_ - 1;
    int c = 0, r = 0;
    if (ask_cursor && AskCursorPosition(fd, input_fd_, &c, &r)) {
      start_column_ = std::min(c, columns_ - 1);
      start_row_ = std::min(r, rows_ - 1);
    }
    RegisterTerminalScreen(fd);
  }
  ~TerminalScreen() override {
    Touched();
    Flush();
    UnregisterTerminalScreen();
  }

  int Columns() const override { return columns_; }
  int Rows() const override { return rows_; }
  void GetStartCursor(int* column, int* row) override {
    *column = start_column_;
    *row = start_row_;
    cursor_column_ = start_column_;
    cursor_row_ = start_row_;
    cursor_moved_ = true;
  }
  void SetCursor(int column, int row) override {
    column = std::clamp(column, 0, columns_ - 1);
    row = std::clamp(row, 0, rows_ - 1);
    if (column != cursor_column_ || row != cursor_row_) Touched();
    cursor_column_ = column;
    cursor_row_ = row;
  }
  void PutCells(int column, int row, uint8_t ch, uint8_t attr,
                int count) override {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    Touched();
    count = std::min(count, columns_ - column);
    for (int i = 0; i < count; ++i) {
      size_t at = Index(column + i, row);
      cells_[at] = ch;
      attrs_[at] = attr;
    }
    MarkDirty(row, column, column + count);
  }
  void ScrollUp(uint8_t attr) override {
    Touched();
    DrawDirty();
    // A line feed on the last row scrolls the normal screen and keeps the
    // top line in the scroll-back.
    out_ += Sgr(attr);
    MoveTerminalCursor(0, rows_ - 1);
    out_ += "\n";  // from column 0, so the cursor stays in column 0
    std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
    std::copy(attrs_.begin() + columns_, attrs_.end(), attrs_.begin());
    std::fill(cells_.end() - columns_, cells_.end(), ' ');
    std::fill(attrs_.end() - columns_, attrs_.end(), attr);
    std::copy(drawn_end_.begin() + 1, drawn_end_.end(), drawn_end_.begin());
    drawn_end_.back() = 0;
    std::copy(drawn_cells_.begin() + 1, drawn_cells_.end(), drawn_cells_.begin());
    drawn_cells_.back() = 0;
    cursor_moved_ = true;
  }
  void ClearRow(int row, uint8_t attr) override {
    if (row < 0 || row >= rows_) return;
    Touched();
    PutCells(0, row, ' ', attr, columns_);
    drawn_end_[row] = columns_;  // whatever is there goes
    drawn_cells_[row] = 0;
  }
  void SetCursorShape(CursorShape shape) override {
    if (shape == shape_) return;
    Touched();
    shape_ = shape;
    out_ += shape == CursorShape::kBlock       ? "\x1b[2 q"
            : shape == CursorShape::kUnderline ? "\x1b[4 q"
                                               : "\x1b[0 q";
  }
  bool TakeNewSize(int* columns, int* rows, int* column, int* row) override {
    if (!TakeTerminalResized()) return false;
    int new_columns = columns_, new_rows = rows_;
    ReadWindowSize(&new_columns, &new_rows);
    if (new_columns == columns_ && new_rows == rows_) return false;
    Touched();
    Flush();
    // The terminal has cut or reflowed its rows: nothing drawn is known
    // any more, so the next draw of a row erases it.
    columns_ = new_columns;
    rows_ = new_rows;
    Allocate(columns_);
    sgr_attr_ = -1;
    term_column_ = term_row_ = -1;
    cursor_moved_ = true;
    int c = 0, r = 0;
    if (!ask_cursor_ || !AskCursorPosition(fd_, input_fd_, &c, &r)) {
      c = 0;
      r = std::min(cursor_row_, rows_ - 1);
    }
    cursor_column_ = *column = std::min(c, columns_ - 1);
    cursor_row_ = *row = std::min(r, rows_ - 1);
    *columns = columns_;
    *rows = rows_;
    return true;
  }
  bool Resynchronize(int* column, int* row) override {
    Touched();
    Flush();
    std::fill(cells_.begin(), cells_.end(), ' ');
    std::fill(attrs_.begin(), attrs_.end(), 0x07);
    // Another program wrote there: the next draw of a row erases the rest.
    std::fill(drawn_end_.begin(), drawn_end_.end(), columns_);
    std::fill(drawn_cells_.begin(), drawn_cells_.end(), 0);
    sgr_attr_ = -1;
    term_column_ = term_row_ = -1;
    cursor_moved_ = true;
    int c = 0, r = 0;
    if (!ask_cursor_ || !AskCursorPosition(fd_, input_fd_, &c, &r)) {
      c = 0;  // where a command's output most likely left it
      r = rows_ - 1;
    }
    cursor_column_ = *column = std::min(c, columns_ - 1);
    cursor_row_ = *row = std::min(r, rows_ - 1);
    return true;
  }
  void BeforeKeyRead() override {
    Touched();
    Flush();
  }
  bool ShowsProgress() const override { return true; }
  void ShowProgress(std::string_view name, int64_t done,
                    int64_t total) override {
    const int64_t now = NowMs();
    if (touches_ != seen_touches_ || name != progress_name_) {
      // Something was drawn, or another file began: wait for quiet again.
      seen_touches_ = touches_;
      if (!progress_visible_) quiet_since_ = now;
      progress_name_ = name;
    }
    if (!progress_visible_ && now - quiet_since_ < kProgressQuietMs) return;
    if (progress_visible_ && now - progress_drawn_at_ < kProgressRedrawMs) return;
    progress_drawn_at_ = now;
    DrawProgress(name, done, total);
  }
  void Flush() override {
    DrawDirty();
    if (cursor_moved_ || term_column_ < 0 || term_row_ != cursor_row_ ||
        term_column_ != TerminalColumn(cursor_row_, cursor_column_)) {
      MoveTerminalCursor(TerminalColumn(cursor_row_, cursor_column_),
                         cursor_row_);
      cursor_moved_ = false;
    }
    if (!out_.empty()) {
      WriteAll(fd_, out_);
      out_.clear();
    }
  }

 private:
  void ReadWindowSize(int* columns, int* rows) const {
    struct winsize ws = {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      *columns = std::min<int>(ws.ws_col, kMaxCells);
      *rows = std::min<int>(ws.ws_row, kMaxCells);
    }
  }

  // Blank shadow cells for the size; rows count as drawn up to drawn_end.
  void Allocate(int drawn_end) {
    cells_.assign(static_cast<size_t>(columns_ * rows_), ' ');
    attrs_.assign(cells_.size(), 0x07);
    dirty_lo_.assign(static_cast<size_t>(rows_), columns_);
    dirty_hi_.assign(static_cast<size_t>(rows_), 0);
    drawn_end_.assign(static_cast<size_t>(rows_), drawn_end);
    drawn_cells_.assign(static_cast<size_t>(rows_), 0);
  }

  size_t Index(int column, int row) const {
    return static_cast<size_t>(row * columns_ + column);
  }

  std::string Sgr(uint8_t attr) {
    if (attr == sgr_attr_) return {};
    sgr_attr_ = attr;
    std::string s = "\x1b[0";
    if (attr & 0x08) s += ";1";
    if (attr & 0x80) s += ";5";
    int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    if (fg == 7 && bg == 0) {
      // the terminal's own colours
    } else if (fg == 0 && bg == 7) {
      s += ";7";
    } else {
      s += ";3" + std::to_string(kAnsiColour[fg]);
      s += ";4" + std::to_string(kAnsiColour[bg]);
    }
    s += "m";
    return s;
  }

  // The screen changes: a progress line on it goes first.
  void Touched() {
    ++touches_;
    if (!progress_visible_) return;
    progress_visible_ = false;
    // Its row is drawn again from the cells and erased after them.
    if (progress_row_ < rows_) {
      drawn_end_[progress_row_] = columns_;
      drawn_cells_[progress_row_] = 0;
      MarkDirty(progress_row_, 0, columns_);
    }
  }

  // "scanning NAME ... NN%" over the cursor's row, the name shortened at
  // its start to fit the width.
  void DrawProgress(std::string_view name, int64_t done, int64_t total) {
    int64_t percent = total > 0 ? done * 100 / total : 100;
    percent = std::clamp<int64_t>(percent, 0, 100);
    const std::string tail = " ... " + std::to_string(percent) + "%";
    const std::string head = "scanning ";
    // A window shrunk during the scan is taken at the next output; the
    // line fits the window as it is now, so the terminal never wraps it.
    int window_columns = columns_, window_rows = rows_;
    ReadWindowSize(&window_columns, &window_rows);
    window_columns = std::min(window_columns, columns_);
    const int room = window_columns - 1 - static_cast<int>(head.size() + tail.size());
    if (room < 4) return;
    // Display units of the name from its end while they fit.
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    std::vector<std::pair<size_t, int>> units;  // start, width
    for (size_t i = 0; i < name.size();) {
      int width = 0;
      char32_t cp = 0;
      size_t used = MeasureDisplayUnit(bytes + i, name.size() - i, &width, &cp);
      units.emplace_back(i, width);
      i += used;
    }
    int whole = 0;
    for (const auto& unit : units) whole += unit.second;
    const int budget = whole <= room ? room : room - 3;  // "..." in front
    size_t from = name.size();
    int width = 0;
    for (size_t u = units.size(); u > 0; --u) {
      if (width + units[u - 1].second > budget) break;
      width += units[u - 1].second;
      from = units[u - 1].first;
    }
    if (whole <= room) from = 0;
    const std::string shown =
        (from > 0 ? "..." : "") + MakeDisplayText(name.substr(from));
    DrawDirty();
    const int row = cursor_row_;
    MoveTerminalCursor(0, row);
    out_ += Sgr(0x07);
    out_ += head + shown + tail + "\x1b[K";  // the cursor stays after it
    term_column_ = -1;
    progress_visible_ = true;
    progress_row_ = row;
    WriteAll(fd_, out_);
    out_.clear();
  }

  // Moves the terminal's cursor to a terminal column of a row.
  void MoveTerminalCursor(int column, int row) {
    if (column == term_column_ && row == term_row_) return;
    out_ += "\x1b[" + std::to_string(row + 1) + ";" +
            std::to_string(column + 1) + "H";
    term_column_ = column;
    term_row_ = row;
  }

  void MarkDirty(int row, int lo, int hi) {
    dirty_lo_[row] = std::min(dirty_lo_[row], lo);
    dirty_hi_[row] = std::max(dirty_hi_[row], hi);
  }

  // Walks the display units of a row from its first cell; stops at the
  // unit that holds cell `column` (or at the end of the row). Gives the
  // cell where that unit starts and its terminal column.
  void FindUnit(int row, int column, int* unit_cell, int* terminal_column,
                int* unit_width = nullptr, int* unit_bytes = nullptr) const {
    const uint8_t* cells = &cells_[Index(0, row)];
    int cell = 0, shown = 0, width = 1, used = 1;
    while (cell < columns_) {
      char32_t cp = 0;
      used = static_cast<int>(MeasureDisplayUnit(
          cells + cell, static_cast<size_t>(columns_ - cell), &width, &cp));
      if (cell + used > column) break;
      cell += used;
      shown += width;
    }
    *unit_cell = cell;
    *terminal_column = shown;
    if (unit_width) *unit_width = width;
    if (unit_bytes) *unit_bytes = used;
  }

  // The terminal column of a console cursor: inside a character, after it.
  int TerminalColumn(int row, int column) const {
    int cell = 0, shown = 0, width = 1, used = 1;
    FindUnit(row, column, &cell, &shown, &width, &used);
    if (cell >= columns_) return shown + (column - cell);
    return cell < column ? shown + width : shown;
  }

  // One past the last cell that is not a plain blank.
  int ContentEnd(int row) const {
    for (int cell = columns_; cell > 0; --cell) {
      size_t at = Index(cell - 1, row);
      if (cells_[at] != ' ' || attrs_[at] != 0x07) return cell;
    }
    return 0;
  }

  void DrawDirty() {
    for (int row = 0; row < rows_; ++row) {
      if (dirty_lo_[row] >= dirty_hi_[row]) continue;
      DrawRow(row, dirty_lo_[row]);
      dirty_lo_[row] = columns_;
      dirty_hi_[row] = 0;
    }
  }

  // Draws a row from the character that holds cell lo to the end of its
  // content: a change may move every character after it on the terminal.
  // What was drawn beyond the new end is erased.
  void DrawRow(int row, int lo) {
    int cell = 0, column = 0;
    FindUnit(row, std::min(lo, drawn_cells_[row]), &cell, &column);
    // Blanks up to the cursor are drawn: the cursor then simply follows.
    const int end = std::max(ContentEnd(row), row == cursor_row_ ? cursor_column_ : 0);
    const uint8_t* cells = &cells_[Index(0, row)];
    std::string glyph;
    if (cell < end) MoveTerminalCursor(column, row);
    while (cell < end) {
      int width = 0;
      glyph.clear();
      size_t used = AppendDisplayUnit(cells + cell,
                                      static_cast<size_t>(columns_ - cell),
                                      &glyph, &width);
      out_ += Sgr(attrs_[Index(cell, row)]);
      out_ += glyph;
      cell += static_cast<int>(used);
      column += width;
      term_column_ = column;
    }
    if (column < drawn_end_[row]) {
      MoveTerminalCursor(column, row);
      out_ += Sgr(0x07);
      out_ += "\x1b[K";  // erase to the end of the row
    }
    drawn_end_[row] = column;
    drawn_cells_[row] = std::max(cell, end);
    // After the last column the terminal waits to wrap: position again.
    if (term_column_ >= columns_) term_column_ = -1;
  }

  int fd_;
  int input_fd_;
  bool ask_cursor_;
  int columns_ = 80, rows_ = 25;
  std::vector<uint8_t> cells_, attrs_;
  std::vector<int> dirty_lo_, dirty_hi_;
  std::vector<int> drawn_end_;    // terminal columns, see the list above
  std::vector<int> drawn_cells_;  // cells
  int start_column_ = 0, start_row_ = 0;
  int cursor_column_ = 0, cursor_row_ = 0;
  bool cursor_moved_ = true;
  int term_column_ = -1, term_row_ = -1;
  int sgr_attr_ = -1;
  CursorShape shape_ = CursorShape::kDefault;
  std::string out_;
  // The progress line.
  uint64_t touches_ = 0, seen_touches_ = 0;
  int64_t quiet_since_ = 0, progress_drawn_at_ = 0;
  std::string progress_name_;
  bool progress_visible_ = false;
  int progress_row_ = 0;
};

}  // namespace

std::unique_ptr<Screen> MakeTerminalScreen(int fd, bool ask_cursor,
                                           int input_fd) {
  return std::make_unique<TerminalScreen>(fd, ask_cursor, input_fd);
}

}  // namespace vdx
