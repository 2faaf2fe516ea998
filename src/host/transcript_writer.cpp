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

void TranscriptWriter::PutText(int column, int row, std::string_view text) {
  MoveTo(row);
  const size_t index = base_ + static_cast<size_t>(column);
  if (index + text.size() > line_.size()) line_.resize(index + text.size(), ' ');
  line_.replace(index, text.size(), text);
}

void TranscriptWriter::StartLine(int row) {
  started_ = true;
  first_row_ = row_ = row;
  wrapped_rows_ = 0;
  base_ = 0;
}

void TranscriptWriter::MoveTo(int row) {
  if (!started_) StartLine(row);
  if (row == row_) return;
  int last = first_row_ + wrapped_rows_;
  if (wrap_pending_ && row == last + 1) {
    ++wrapped_rows_;  // the line goes on in the next row
  } else if (row < first_row_ || row > last) {
    EndLine();
    StartLine(row);
    wrap_pending_ = false;
    return;
  }
  wrap_pending_ = false;
  row_ = row;
  base_ = static_cast<size_t>(row - first_row_) * static_cast<size_t>(columns_);
}

void TranscriptWriter::Scroll() {
  if (!started_) {  // nothing written yet: an empty line scrolled away
    EndLine();
    return;
  }
  // Every row moves up one; the cursor stays on the last row, a new one.
  --first_row_;
  if (wrap_pending_ && row_ == first_row_ + wrapped_rows_ + 1) {
    wrap_pending_ = false;
    ++wrapped_rows_;
    base_ = static_cast<size_t>(wrapped_rows_) * static_cast<size_t>(columns_);
    return;
  }
  wrap_pending_ = false;
  EndLine();
  StartLine(row_);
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
  shown_ = 0;
  shown_any_ = false;
}

void TranscriptWriter::ClearRow(int row) {
  MoveTo(row);
  wrap_pending_ = false;
  if (shown_any_) {
    EndLine();
  } else {
    line_.clear();
    shown_ = 0;
  }
  StartLine(row);
}

void TranscriptWriter::BeforeKeyRead() {
  if (editing_ || line_.empty()) return;
  Show(line_.size());
  shown_any_ = true;
}

void TranscriptWriter::SetLineEditing(bool on) {
  if (on && !editing_) BeforeKeyRead();  // the prompt before the edit
  editing_ = on;
}

void TranscriptWriter::Finish() {
  wrap_pending_ = false;
  if (shown_any_ || line_.find_first_not_of(' ') != std::string::npos)
    EndLine();
}

}  // namespace vdx
