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
