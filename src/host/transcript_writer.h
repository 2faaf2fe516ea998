// The transcript rules of the stream screen: cells written row by row
// become plain lines; a wrap continues the line, a line feed or scroll ends
// it, trailing blanks are dropped, a line cleared before its end is
// dropped unless it was shown for a key read (then the clear ends it).
// Used by the stream screen and the in-memory test screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

class TranscriptWriter {
 public:
  explicit TranscriptWriter(int columns) : columns_(columns) {}
  void Start(int row) { StartLine(row); }  // the cursor's row at start-up
  void Put(int column, int row, uint8_t ch, int count);
  // The bytes of text from column on, one cell each.
  void PutText(int column, int row, std::string_view text);
  void MoveTo(int row);  // the cursor is on this row now
  void Scroll();
  void ClearRow(int row);
  void Wrap() { wrap_pending_ = true; }
  void BeforeKeyRead();  // shows the unfinished line
  // While a line is edited its cells change in place; only the text before
  // the edit is shown at key reads, the edited text when the line ends.
  void SetLineEditing(bool on);
  void Finish();         // ends an unfinished line
  std::string out;       // safe UTF-8 text, taken by the owner

 private:
  void EndLine();
  void StartLine(int row);
  void Show(size_t end);

  // Invariants (once started_): line_ holds the cells of the current
  // logical line, which covers screen rows first_row_ to first_row_ +
  // wrapped_rows_ (rows joined by wraps; first_row_ is negative when its
  // start has scrolled off); the cursor's row is row_, whose cells start
  // at base_ in line_; bytes before shown_ are already in out.
  int columns_;
  std::string line_;
  bool started_ = false;
  int first_row_ = 0;
  int wrapped_rows_ = 0;
  int row_ = -1;
  size_t base_ = 0;
  size_t shown_ = 0;
  bool shown_any_ = false;
  bool wrap_pending_ = false;
  bool editing_ = false;
};

}  // namespace vdx
