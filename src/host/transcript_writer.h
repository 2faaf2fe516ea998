// The transcript rules of the stream screen: cells written row by row
// become plain lines; a wrap continues the line, a line feed or scroll ends
// it, trailing blanks are dropped, a line cleared before its end is
// dropped unless it was shown for a key read (then the clear ends it).
// Used by the stream screen and the in-memory test screen.
#pragma once

#include <cstdint>
#include <string>

namespace vdx {

class TranscriptWriter {
 public:
  explicit TranscriptWriter(int columns) : columns_(columns) {}
  void Put(int column, int row, uint8_t ch, int count);
  void MoveTo(int row);  // the cursor is on this row now
  void Scroll();
  void ClearRow(int row);
  void Wrap() { wrap_pending_ = true; }
  void BeforeKeyRead();  // shows the unfinished line
  void Finish();         // ends an unfinished line
  std::string out;       // safe UTF-8 text, taken by the owner

 private:
  void RowChange();
  void EndLine();
  void Show(size_t end);

  // Invariant: line_ holds the cells of the current logical line, which
  // began base_ / columns_ wraps ago; bytes before shown_ are already out.
  int columns_;
  std::string line_;
  size_t base_ = 0;
  size_t shown_ = 0;
  bool shown_any_ = false;
  bool wrap_pending_ = false;
  int row_ = -1;
};

}  // namespace vdx
