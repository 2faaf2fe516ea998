// The terminal screen: ANSI/VT sequences on the normal screen (never the
// alternate one, so the output stays in the scroll-back). Keeps a shadow
// of the cells so that a UTF-8 character written byte by byte is drawn
// once it is complete; every cell is drawn through host/glyphs, so no
// text byte reaches the terminal as a control byte. Chosen by console
// start-up when standard output is a terminal.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/glyphs.h"
#include "host/screen.h"
#include "host/terminal_mode.h"

namespace vdx {

namespace {

constexpr int kMaxCells = 255;
constexpr int kCursorReportWaitMs = 200;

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
    struct winsize ws = {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      columns_ = std::min<int>(ws.ws_col, kMaxCells);
      rows_ = std::min<int>(ws.ws_row, kMaxCells);
    }
    cells_.assign(static_cast<size_t>(columns_ * rows_), ' ');
    attrs_.assign(cells_.size(), 0x07);
    dirty_lo_.assign(static_cast<size_t>(rows_), columns_);
    dirty_hi_.assign(static_cast<size_t>(rows_), 0);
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
    cursor_column_ = std::clamp(column, 0, columns_ - 1);
    cursor_row_ = std::clamp(row, 0, rows_ - 1);
  }
  void PutCells(int column, int row, uint8_t ch, uint8_t attr,
                int count) override {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    count = std::min(count, columns_ - column);
    for (int i = 0; i < count; ++i) {
      size_t at = Index(column + i, row);
      cells_[at] = ch;
      attrs_[at] = attr;
    }
    dirty_lo_[row] = std::min(dirty_lo_[row], column);
    dirty_hi_[row] = std::max(dirty_hi_[row], column + count);
  }
  void ScrollUp(uint8_t attr) override {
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
    cursor_moved_ = true;
  }
  void ClearRow(int row, uint8_t attr) override {
    PutCells(0, row, ' ', attr, columns_);
  }
  void SetCursorShape(CursorShape shape) override {
    if (shape == shape_) return;
    shape_ = shape;
    out_ += shape == CursorShape::kBlock       ? "\x1b[2 q"
            : shape == CursorShape::kUnderline ? "\x1b[4 q"
                                               : "\x1b[0 q";
  }
  bool Resynchronize(int* column, int* row) override {
    Flush();
    std::fill(cells_.begin(), cells_.end(), ' ');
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
  void Flush() override {
    DrawDirty();
    if (cursor_moved_ || term_column_ != cursor_column_ ||
        term_row_ != cursor_row_) {
      MoveTerminalCursor(cursor_column_, cursor_row_);
      cursor_moved_ = false;
    }
    if (!out_.empty()) {
      WriteAll(fd_, out_);
      out_.clear();
    }
  }

 private:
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

  void MoveTerminalCursor(int column, int row) {
    if (column == term_column_ && row == term_row_) return;
    out_ += "\x1b[" + std::to_string(row + 1) + ";" +
            std::to_string(column + 1) + "H";
    term_column_ = column;
    term_row_ = row;
  }

  void DrawDirty() {
    for (int row = 0; row < rows_; ++row) {
      if (dirty_lo_[row] >= dirty_hi_[row]) continue;
      DrawRow(row, dirty_lo_[row], dirty_hi_[row]);
      dirty_lo_[row] = columns_;
      dirty_hi_[row] = 0;
    }
  }

  // Draws cells lo to hi of a row, widened to whole UTF-8 characters. A
  // character of n bytes takes n cells in the console; it is drawn at its
  // first cell and followed by blanks for the cells it does not cover.
  void DrawRow(int row, int lo, int hi) {
    const uint8_t* cells = &cells_[Index(0, row)];
    for (int back = 0; back < 3 && lo > 0 && (cells[lo] & 0xC0) == 0x80; ++back)
      --lo;
    MoveTerminalCursor(lo, row);
    int column = lo;
    std::string glyph;
    while (column < hi) {
      int width = 0;
      glyph.clear();
      size_t used = AppendDisplayUnit(cells + column,
                                      static_cast<size_t>(columns_ - column),
                                      &glyph, &width);
      out_ += Sgr(attrs_[Index(column, row)]);
      out_ += glyph;
      for (int pad = width; pad < static_cast<int>(used); ++pad) out_ += ' ';
      column += static_cast<int>(used);
    }
    // Padding keeps the terminal's column equal to the console's; after
    // the last column the terminal waits to wrap, so position again.
    term_column_ = column < columns_ ? column : -1;
  }

  int fd_;
  int input_fd_;
  bool ask_cursor_;
  int columns_ = 80, rows_ = 25;
  std::vector<uint8_t> cells_, attrs_;
  std::vector<int> dirty_lo_, dirty_hi_;
  int start_column_ = 0, start_row_ = 0;
  int cursor_column_ = 0, cursor_row_ = 0;
  bool cursor_moved_ = true;
  int term_column_ = -1, term_row_ = -1;
  int sgr_attr_ = -1;
  CursorShape shape_ = CursorShape::kDefault;
  std::string out_;
};

}  // namespace

std::unique_ptr<Screen> MakeTerminalScreen(int fd, bool ask_cursor,
                                           int input_fd) {
  return std::make_unique<TerminalScreen>(fd, ask_cursor, input_fd);
}

}  // namespace vdx
