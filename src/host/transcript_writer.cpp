// Turns the console's cell writes into transcript lines for the stream
// screen and the in-memory screen. Uses host/glyphs for safe text.
#include "host/transcript_writer.h"

#include "host/glyphs.h"

namespace vdx {

void TranscriptWriter::Put(int column, int row, uint8_t ch, int count) {
  MoveTo(row);
  for (int i = 0; i < count; ++i) {
    size_t index = base_ + static_cast<size_t>(column + i);
    if (index >= line_.size()) line_.resize(index + 1, ' ');
    line_[index] = static_cast<char>(ch);
  }
}

void TranscriptWriter::MoveTo(int row) {
  if (row_ < 0) row_ = row;
  if (row == row_) return;
  RowChange();
  row_ = row;
}

void TranscriptWriter::Scroll() { RowChange(); }

void TranscriptWriter::RowChange() {
  if (wrap_pending_) {
    wrap_pending_ = false;
    base_ += static_cast<size_t>(columns_);
    return;
  }
  EndLine();
}

void TranscriptWriter::Show(size_t end) {
  if (end > shown_) {
    out += MakeDisplayText(std::string_view(line_).substr(shown_, end - shown_));
    shown_ = end;
  }
}

void TranscriptWriter::EndLine() {
  size_t end = line_.find_last_not_of(' ');
  end = end == std::string::npos ? 0 : end + 1;
  Show(end);
  out.push_back('\n');
  line_.clear();
  base_ = shown_ = 0;
  shown_any_ = false;
}

void TranscriptWriter::ClearRow(int row) {
  MoveTo(row);
  wrap_pending_ = false;
  if (shown_any_) {
    EndLine();
  } else {
    line_.clear();
    base_ = shown_ = 0;
  }
}

void TranscriptWriter::BeforeKeyRead() {
  if (line_.empty()) return;
  Show(line_.size());
  shown_any_ = true;
}

void TranscriptWriter::Finish() {
  wrap_pending_ = false;
  if (shown_any_ || line_.find_first_not_of(' ') != std::string::npos)
    EndLine();
}

}  // namespace vdx
