// The stream screen: output to a pipe or file as a plain transcript,
// 80 x 25, no escape sequences. Chosen by console start-up when standard
// output is not a usable terminal. Uses host/transcript_writer.
#include <string_view>

#include "host/file_system.h"
#include "host/screen.h"
#include "host/transcript_writer.h"

namespace vdx {

namespace {

constexpr int kStreamColumns = 80;
constexpr int kStreamRows = 25;

// A closed or full output loses the text: there is nothing else to do.
void WriteAll(int fd, std::string_view text) { (void)WriteDescriptor(fd, text.data(), text.size()); }

class StreamScreen : public Screen {
 public:
  explicit StreamScreen(int fd) : fd_(fd), transcript_(kStreamColumns) {}
  ~StreamScreen() override {
    transcript_.Finish();
    Flush();
  }
  int Columns() const override { return kStreamColumns; }
  int Rows() const override { return kStreamRows; }
  void GetStartCursor(int* column, int* row) override {
    *column = 0;
    *row = kStreamRows - 1;
    transcript_.Start(*row);
  }
  void SetCursor(int, int row) override { transcript_.MoveTo(row); }
  void PutCells(int column, int row, uint8_t ch, uint8_t, int count) override {
    if (count > kStreamColumns - column) count = kStreamColumns - column;
    if (count > 0) transcript_.Put(column, row, ch, count);
    // Whole lines go out as they end, so a reader of the pipe sees them.
    if (transcript_.out.size() >= 4096) Flush();
  }
  void PutText(int column, int row, std::string_view text, uint8_t) override {
    const size_t room = column < kStreamColumns ? static_cast<size_t>(kStreamColumns - column) : 0;
    if (text.size() > room) text = text.substr(0, room);
    if (!text.empty()) transcript_.PutText(column, row, text);
    if (transcript_.out.size() >= 4096) Flush();
  }
  void ScrollUp(uint8_t) override {
    transcript_.Scroll();
    Flush();
  }
  void ClearRow(int row, uint8_t) override { transcript_.ClearRow(row); }
  void MarkWrap() override { transcript_.Wrap(); }
  void SetCursorShape(CursorShape) override {}
  void BeforeKeyRead() override {
    transcript_.BeforeKeyRead();
    Flush();
  }
  void SetLineEditing(bool on) override {
    transcript_.SetLineEditing(on);
    Flush();
  }
  void Flush() override {
    if (transcript_.out.empty()) return;
    WriteAll(fd_, transcript_.out);
    transcript_.out.clear();
  }

 private:
  int fd_;
  TranscriptWriter transcript_;
};

}  // namespace

std::unique_ptr<Screen> MakeStreamScreen(int fd) {
  return std::make_unique<StreamScreen>(fd);
}

}  // namespace vdx
