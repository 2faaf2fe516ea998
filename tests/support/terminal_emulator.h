// A small VT terminal for tests: feeds on what a program wrote to a
// terminal and keeps the screen a user would see (cells, cursor, reverse
// video), with automatic wrap at the last column counted as it happens.
// Knows the sequences the terminal screen sends (CUP, EL, SGR, DSR,
// cursor shape); its own width rule for wide and combining characters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vdx::test {

class TerminalEmulator {
 public:
  TerminalEmulator(int columns, int rows) { Resize(columns, rows); }

  // A terminal that does not reflow: rows are cut or padded.
  void Resize(int columns, int rows) {
    std::vector<std::vector<Cell>> lines(static_cast<size_t>(rows),
                                         std::vector<Cell>(static_cast<size_t>(columns)));
    for (int r = 0; r < std::min(rows, rows_); ++r)
      for (int c = 0; c < std::min(columns, columns_); ++c)
        lines[static_cast<size_t>(r)][static_cast<size_t>(c)] = At(c, r);
    lines_ = std::move(lines);
    columns_ = columns;
    rows_ = rows;
    column_ = std::min(column_, columns_ - 1);
    row_ = std::min(row_, rows_ - 1);
    pending_wrap_ = false;
  }

  void Feed(const std::string& bytes) {
    for (unsigned char b : bytes) FeedByte(b);
  }

  // The row as text, wide characters once, trailing blanks dropped.
  std::string Row(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) {
      const Cell& cell = At(c, row);
      if (cell.continuation) continue;
      out += cell.text.empty() ? " " : cell.text;
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
  }
  // The text of the cell at (column, row), "" for the right half of a
  // wide character.
  std::string CellText(int column, int row) const {
    const Cell& cell = At(column, row);
    return cell.continuation ? "" : cell.text.empty() ? " " : cell.text;
  }
  bool Reverse(int column, int row) const { return At(column, row).reverse; }
  // Every row, one a line, for failure messages.
  std::string Dump() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) out += "|" + Row(r) + "\n";
    return out;
  }
  int column() const { return column_; }
  int row() const { return row_; }
  int columns() const { return columns_; }
  // Lines the terminal broke itself because text ran past the last column.
  int auto_wraps = 0;
  int cursor_reports_asked = 0;

 private:
  struct Cell {
    std::string text;  // UTF-8 of the character, combining marks included
    bool continuation = false;
    bool reverse = false;
  };

  Cell& At(int column, int row) { return lines_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
  const Cell& At(int column, int row) const {
    return lines_[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }

  static int Width(char32_t cp) {
    if (cp >= 0x0300 && cp <= 0x036F) return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
        (cp >= 0x20000 && cp <= 0x3FFFD))
      return 2;
    return 1;
  }

  void LineFeed() {
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    lines_.erase(lines_.begin());
    lines_.emplace_back(static_cast<size_t>(columns_));
  }

  void Print(char32_t cp, const std::string& text) {
    const int width = Width(cp);
    if (width == 0) {
      int c = pending_wrap_ ? column_ : column_ - 1;
      while (c > 0 && At(c, row_).continuation) --c;
      if (c >= 0) At(c, row_).text += text;
      return;
    }
    if (pending_wrap_ || column_ + width > columns_) {
      ++auto_wraps;
      column_ = 0;
      LineFeed();
      pending_wrap_ = false;
    }
    Cell& cell = At(column_, row_);
    cell = Cell{text, false, reverse_};
    if (width == 2) At(column_ + 1, row_) = Cell{"", true, reverse_};
    column_ += width;
    if (column_ >= columns_) {
      column_ = columns_ - 1;
      pending_wrap_ = true;
    }
  }

  void Csi(char final) {
    std::vector<int> p;
    std::string digits;
    for (char c : params_ + ";") {
      if (c >= '0' && c <= '9') {
        digits += c;
      } else if (c == ';') {
        p.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      }
    }
    auto arg = [&](size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; };
    pending_wrap_ = false;
    switch (final) {
      case 'H':
        row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
        column_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
        break;
      case 'K': {
        const int mode = p.empty() ? 0 : p[0];
        const int from = mode == 0 ? column_ : 0;
        const int to = mode == 1 ? column_ + 1 : columns_;
        for (int c = from; c < to; ++c) At(c, row_) = Cell{};
        break;
      }
      case 'm':
        for (int v : p) {
          if (v == 0) reverse_ = false;
          if (v == 7) reverse_ = true;
        }
        break;
      case 'n':
        if (arg(0, 0) == 6) ++cursor_reports_asked;
        break;
      default:  // cursor shape, modes: nothing to show
        break;
    }
  }

  void FeedByte(unsigned char b) {
    if (state_ == kEscape) {
      state_ = b == '[' ? kCsi : kText;
      params_.clear();
      return;
    }
    if (state_ == kCsi) {
      if (b >= 0x40 && b <= 0x7E) {
        Csi(static_cast<char>(b));
        state_ = kText;
      } else {
        params_ += static_cast<char>(b);
      }
      return;
    }
    if (utf8_left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        utf8_ += static_cast<char>(b);
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--utf8_left_ == 0) Print(cp_, utf8_);
        return;
      }
      utf8_left_ = 0;  // broken sequence: dropped
    }
    if (b == 0x1B) {
      state_ = kEscape;
    } else if (b == '\r') {
      column_ = 0;
      pending_wrap_ = false;
    } else if (b == '\n') {
      LineFeed();
      pending_wrap_ = false;
    } else if (b == '\b') {
      if (column_ > 0 && !pending_wrap_) --column_;
      pending_wrap_ = false;
    } else if (b >= 0x20 && b < 0x7F) {
      Print(b, std::string(1, static_cast<char>(b)));
    } else if (b >= 0xC0) {
      utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      cp_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
      utf8_ = std::string(1, static_cast<char>(b));
    }
  }

  enum State { kText, kEscape, kCsi };
  std::vector<std::vector<Cell>> lines_;
  int columns_ = 0, rows_ = 0;
  int column_ = 0, row_ = 0;
  bool pending_wrap_ = false;
  bool reverse_ = false;
  State state_ = kText;
  std::string params_;
  int utf8_left_ = 0;
  char32_t cp_ = 0;
  std::string utf8_;
};

}  // namespace vdx::test
