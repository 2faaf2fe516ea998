// The display routines: the report line, context cut at the start and end
// of the text, context across a block boundary, hex display, and the
// position display with its highlighted (or NUL) cursor byte.
#include "exec/show_match.h"

#include <gmock/gmock.h>

#include "support/dialog_console.h"

namespace vdx {
namespace {

using ::testing::HasSubstr;

class ShowMatchTest : public DialogTest {
 protected:
  int RowShowing(std::string_view text) const {
    for (int row = 24; row >= 0; --row) {
      if (screen_.RowText(row) == text) return row;
    }
    return -1;
  }
  // What the transcript holds after its last report line.
  std::string AfterLastReport() {
    const std::string out = Transcript();
    return out.substr(out.find('\n', out.rfind("offset: ")) + 1);
  }
};

TEST_F(ShowMatchTest, ContextIsCutAtBothEndsOfTheText) {
  OpenMainWindow("ab\tcd", 3);
  ShowMatch(1);
  // The tab is expanded by the console; the context after ends with the text.
  EXPECT_EQ(Transcript(), "file: " + Path("a.txt") +
                              ", line: 1, offset: 0x3 = 3\nab      cd\n");
}

TEST_F(ShowMatchTest, ContextAcrossABlockBoundaryIsComplete) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  Window& w = OpenMainWindow(text, 3500);
  g_view.context_before = 999;
  g_view.context_after = 999;
  ShowMatch(10);
  EXPECT_EQ(Transcript(), "file: " + Path("a.txt") +
                              ", line: 1, offset: 0xdac = 3500\n" +
                              text.substr(3500 - 999, 999 + 10 + 999) + "\n");
  EXPECT_EQ(w.position, 3500);
}

TEST_F(ShowMatchTest, HexDisplayAndNoLineForBinaryView) {
  Window& w = OpenMainWindow("xyz", 1);
  w.display_mode = 'x';
  ShowMatch(1);
  EXPECT_THAT(Transcript(), HasSubstr("78 79 7a"));
}

TEST_F(ShowMatchTest, PositionHighlightsTheCursorByte) {
  OpenMainWindow("hello world", 4);
  g_view.context_after = 3;
  ShowPosition();
  EXPECT_EQ(Transcript(), "file: " + Path("a.txt") +
                              ", line: 1, offset: 0x4 = 4\nhello w\n");
  const int row = RowShowing("hello w");
  ASSERT_GE(row, 0);
  EXPECT_EQ(screen_.AttributeAt(3, row) & 0xF0, 0x00);
  EXPECT_EQ(screen_.AttributeAt(4, row) & 0xF0, 0xF0);  // reverse and blink
  EXPECT_EQ(screen_.AttributeAt(5, row) & 0xF0, 0x00);
}

TEST_F(ShowMatchTest, PositionAtTheEndShowsANulByte) {
  OpenMainWindow("abc", 3);
  g_view.context_after = 5;
  ShowPosition();
  EXPECT_THAT(Transcript(), HasSubstr(", offset: 0x3 = 3\nabc"));
  int row = -1;
  for (int r = 24; r >= 0 && row < 0; --r) {
    if (screen_.RowText(r).rfind("abc", 0) == 0) row = r;
  }
  ASSERT_GE(row, 0);
  EXPECT_EQ(screen_.CellAt(3, row), 0);
  EXPECT_EQ(screen_.AttributeAt(3, row) & 0xF0, 0xF0);
  EXPECT_EQ(screen_.CellAt(4, row), ' ');  // no context after the end
}

// Line mode: the context runs from the start of the match's line to the
// end of the line the match ends on, line feed (and a CR before it) left
// out, at most kMaxLineContext bytes each side.
TEST_F(ShowMatchTest, LineModeShowsTheWholeLine) {
  const std::string long_line(3000, 'a');
  const struct {
    const char* name;
    std::string text;
    int32_t position;
    uint16_t length;
    std::string shown;  // what follows the report line
  } cases[] = {
      {"middle line", "one\nfirst two last\nzzz\n", 10, 3, "first two last\n"},
      {"first line, match at its start", "two words\nnext\n", 0, 3, "two words\n"},
      {"last line without a line feed", "a\nb two", 4, 3, "b two\n"},
      {"match ends with its line feed", "ab two\nnext\n", 3, 4, "ab two\n\n"},
      {"CR LF line end", "x\r\nx two y\r\nz", 5, 3, "x two y\n"},
      {"match spans lines", "aa one\ntwo bb\ncc\n", 3, 7, "aa one\ntwo bb\n"},
      {"long line cut", long_line, 1500, 10, std::string(999 + 10 + 999, 'a') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindows();
    OpenMainWindow(c.text, c.position);
    SetLineContext(true);
    ShowMatch(c.length);
    EXPECT_EQ(AfterLastReport(), c.shown);
  }
}

TEST_F(ShowMatchTest, LineModeAcrossBlocksAndPerSide) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  text[3000] = '\n';
  text[4400] = '\n';
  OpenMainWindow(text, 3500);
  SetLineContext(true);
  ShowMatch(10);
  EXPECT_EQ(AfterLastReport(), text.substr(3001, 4400 - 3001) + "\n");
  // Only the side after in line mode: 2 bytes before.
  g_view.lines_before = false;
  g_view.context_before = 2;
  ShowMatch(10);
  EXPECT_EQ(AfterLastReport(), text.substr(3498, 4400 - 3498) + "\n");
}

TEST_F(ShowMatchTest, LineModePositionStopsAtTheLineEnd) {
  const struct {
    int32_t position;
    std::string shown;
  } cases[] = {
      {6, "hello world\n"},  // inside the line
      {11, "hello world\n\n"},  // on its line feed: nothing after it
      {12, "next\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    ResetWindows();
    OpenMainWindow("hello world\nnext\nlast\n", c.position);
    SetLineContext(true);
    ShowPosition();
    EXPECT_EQ(AfterLastReport(), c.shown);
  }
}

TEST_F(ShowMatchTest, VariableWindowNamesTheVariable) {
  Value* variable = NewString("$v", std::string_view("abc two"));
  ASSERT_EQ(OpenVariableWindow(variable), kOk);
  Window& w = *SearchWindow();
  w.position = 4;
  ASSERT_EQ(SeekCursor(w), kOk);
  ShowMatch(3);
  EXPECT_THAT(Transcript(), HasSubstr("variable: $v, "));
  EXPECT_THAT(Transcript(), HasSubstr("offset: 0x4 = 4\nabc two\n"));
}

}  // namespace
}  // namespace vdx
