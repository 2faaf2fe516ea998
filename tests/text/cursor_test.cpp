// Cursor edge cases: boundaries of the text and of lines, tab and line
// feed bookkeeping, clamped seeks, binary texts, and replacements larger
// than a block can take.
#include "text/cursor.h"
#include "text/cursor_gap.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/block_expansion.h"

#include "support/scratch_directory.h"
#include "support/text_buffer_fixture.h"

namespace vdx {
namespace {

using test::ScratchDirectory;
using test::TextBufferFixture;

class CursorTest : public ::testing::Test {
 protected:
  // Declared before the fixture, so it is destroyed after it: the files opened by a test outlast
  // the buffers that refer to them.
  ScratchDirectory dir;
  TextBufferFixture fixture;

  // Writes the text under a fresh name ("t0", "t1", ...) and selects the window opened on it, so a
  // test can open several texts without overwriting an earlier file.
  Window& Open(const std::string& text) {
    int n = fixture.Open(dir.Write("t" + std::to_string(count_++), text));
    return fixture.Select(n);
  }
  // The new length passes through a uint16_t cast, so a text of 65536 bytes or more would be cut
  // without notice; keep test texts below that.
  Status Replace(Window& w, uint16_t old_length, const std::string& text) {
    return ReplaceAtCursor(w, old_length,
                           reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint16_t>(text.size()));
  }
  std::string Text() { return fixture.ReadBack(g_windows.search); }

 private:
  int count_ = 0;
};

TEST_F(CursorTest, StartOfTextFromGotoLineZeroAndMovingBackPastTheFirstLine) {
  Window& w = Open("one\ntwo\nthree\n");
  w.position = 9;
  ASSERT_EQ(SeekCursor(w), kOk);
  EXPECT_EQ(CursorLine(w), 2);
  EXPECT_EQ(CursorColumn(w), 1);
  EXPECT_EQ(MoveLines(w, -5), kOk);
  EXPECT_EQ(w.position, 0);
  EXPECT_EQ(CursorLine(w), 0);
  EXPECT_EQ(CursorColumn(w), 0);
  w.position = 9;
  ASSERT_EQ(SeekCursor(w), kOk);
  EXPECT_EQ(GotoLine(w, 0), kOk);
  EXPECT_EQ(w.position, 0);
  EXPECT_EQ(CursorLine(w), 0);
  EXPECT_EQ(CursorColumn(w), 0);
}

TEST_F(CursorTest, GotoLineBeyondTheLastLineGoesToTheEnd) {
  Window& w = Open("one\ntwo\n\tend");
  EXPECT_EQ(GotoLine(w, 1), kOk);
  EXPECT_EQ(w.position, 4);
  EXPECT_EQ(GotoLine(w, 50), kOk);
  EXPECT_EQ(w.position, 12);
  EXPECT_EQ(CursorLine(w), 2);
  EXPECT_EQ(CursorColumn(w), 11);
  EXPECT_EQ(w.ahead, 0);
}

TEST_F(CursorTest, MovingAtTheEndSetsAndClearsEndReached) {
  Window& w = Open("abc");
  w.position = 3;
  ASSERT_EQ(SeekCursor(w), kOk);
  EXPECT_EQ(MoveCursor(w, 1), kBoundary);
  EXPECT_EQ(w.end_reached, 1);
  EXPECT_EQ(w.position, 3);
  // A move by zero stays in place but still clears the flag left by the failed move.
  EXPECT_EQ(MoveCursor(w, 0), kOk);
  EXPECT_EQ(w.end_reached, 0);
  EXPECT_EQ(MoveCursor(w, -5), kBoundary);
  EXPECT_EQ(w.position, 0);
}

TEST_F(CursorTest, TabsAndLineFeedsKeepTheColumn) {
  Window& w = Open("x\nab\tc");
  ASSERT_EQ(MoveCursor(w, 2), kOk);
  EXPECT_EQ(CursorLine(w), 1);
  EXPECT_EQ(CursorColumn(w), 0);
  const int32_t columns[] = {1, 2, 8, 9};
  for (int32_t column : columns) {
    ASSERT_EQ(MoveCursor(w, 1), kOk);
    EXPECT_EQ(CursorColumn(w), column);
  }
  ASSERT_EQ(MoveCursor(w, -2), kOk);  // back onto the tab
  EXPECT_EQ(*w.pointer, '\t');
  EXPECT_EQ(CursorColumn(w), 2);
  ASSERT_EQ(MoveCursor(w, -3), kOk);  // back from the line's start onto "\n"
  EXPECT_EQ(*w.pointer, '\n');
  EXPECT_EQ(CursorLine(w), 0);
  EXPECT_EQ(CursorColumn(w), 1);
}

TEST_F(CursorTest, MoveToColumnStopsOnTheByteCoveringIt) {
  struct Case {
    int32_t column;
    Status result;
    int32_t position;
  } cases[] = {
      {0, kOk, 4}, {1, kOk, 5}, {2, kOk, 6}, {5, kOk, 6},  // inside the tab
      {8, kOk, 7}, {-3, kOk, 4},
      {9, kBoundary, 8},   // stops at the carriage return
      {20, kBoundary, 8},
  };
  Window& w = Open("abc\nde\tf\r\nnext\n");
  for (const Case& c : cases) {
    ASSERT_EQ(GotoLine(w, 1), kOk);
    EXPECT_EQ(MoveToColumn(w, c.column), c.result) << c.column;
    EXPECT_EQ(w.position, c.position) << c.column;
  }
  // A line feed ends the line as well: the cursor stays in its line.
  ASSERT_EQ(GotoLine(w, 0), kOk);
  EXPECT_EQ(MoveToColumn(w, 10), kBoundary);
  EXPECT_EQ(w.position, 3);
  EXPECT_EQ(CursorLine(w), 0);
}

TEST_F(CursorTest, SeekCursorClampsToTheText) {
  Window& w = Open(std::string(10000, 'q'));
  w.position = 20000;
  ASSERT_EQ(SeekCursor(w), kOk);
  EXPECT_EQ(w.position, 10000);
  w.position = -7;
  ASSERT_EQ(SeekCursor(w), kOk);
  EXPECT_EQ(w.position, 0);
  EXPECT_GE(w.ahead, 1000);
}

TEST_F(CursorTest, SeekIntoTheMergedTailOfAnExpandedBlockKeeps1000Ahead) {
  std::string text = std::string(3 * 3072 + 2000, 'm');
  Window& w = Open(text);
  ASSERT_EQ(w.main_block->used, 6144);  // expanded at the start
  // Only 144 of the block's 6144 bytes lie after this position, so the seek has to rearrange
  // blocks to offer 1000 contiguous bytes.
  w.position = 6000;
  ASSERT_EQ(SeekCursor(w), kOk);
  EXPECT_EQ(w.position, 6000);
  EXPECT_GE(w.ahead, 1000);
}

TEST_F(CursorTest, LineOperationsFailWithoutMovingOnABinaryText) {
  std::string binary(5000, '\0');
  // One line feed before the cursor gives the line operations somewhere to go; they must fail
  // because lines are not tracked, not because there are none.
  binary[100] = '\n';
  Window& w = Open(binary);
  ASSERT_EQ(w.track_lines, 0);
  ASSERT_EQ(MoveCursor(w, 200), kOk);
  EXPECT_EQ(MoveLines(w, 1), kBoundary);
  EXPECT_EQ(MoveLines(w, -1), kBoundary);
  EXPECT_EQ(MoveToColumn(w, 3), kBoundary);
  EXPECT_EQ(GotoLine(w, 0), kBoundary);
  EXPECT_EQ(w.position, 200);
}

TEST_F(CursorTest, GrowthOf1024InANearlyFullBlockFitsAfterTheReseek) {
  std::string text(3 * 3072 + 500, 'a');
  Window& w = Open(text);
  ASSERT_EQ(Replace(w, 0, std::string(1000, 'b')), kOk);  // now 7144 bytes
  ASSERT_EQ(w.main_block->used - CursorGapSize(w.main_block), 7144);  // the gap not counted
  w.position = 10;
  ASSERT_EQ(SeekCursor(w), kOk);
  ASSERT_EQ(Replace(w, 2, std::string(1026, 'c')), kOk);
  EXPECT_EQ(w.position, 1036);
  std::string expected = std::string(10, 'b') + std::string(1026, 'c') +
                         std::string(988, 'b') + text;
  EXPECT_EQ(Text(), expected);
  EXPECT_EQ(CheckTextBuffers(), "");
}

TEST_F(CursorTest, ReplacementsBeyondOneBlockWorkInPieces) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\n";
  Window& w = Open(text);
  ASSERT_EQ(GotoLine(w, 10), kOk);
  int32_t at = w.position;
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "new " + std::to_string(i) + "\n";
  ASSERT_GT(big.size(), 10000u);
  // Old bytes beyond the contiguous span, new bytes beyond any buffer.
  ASSERT_EQ(Replace(w, 9000, big), kOk);
  std::string expected = text;
  expected.replace(at, 9000, big);
  EXPECT_EQ(w.position, at + static_cast<int32_t>(big.size()));
  EXPECT_EQ(CursorLine(w), 10 + 2000);
  EXPECT_EQ(CursorColumn(w), 0);
  EXPECT_EQ(Text(), expected);
  // Deleting to beyond the end of the text stops at the end.
  w.position = static_cast<int32_t>(expected.size()) - 5;
  ASSERT_EQ(SeekCursor(w), kOk);
  ASSERT_EQ(Replace(w, 60000, "!"), kOk);
  EXPECT_EQ(Text(), expected.substr(0, expected.size() - 5) + "!");
  EXPECT_EQ(CheckTextBuffers(), "");
}

TEST_F(CursorTest, ReplacementWhoseReseekShortensTheSpanStillRemovesItsOldBytes) {
  std::string text;
  // The pattern repeats every 23 bytes, which does not divide the block size, so bytes removed
  // from the wrong place show up in the comparison.
  for (int i = 0; i < 20000; ++i) text.push_back(static_cast<char>('a' + i % 23));
  Window& w = Open(text);
  ASSERT_EQ(Replace(w, 0, std::string(1000, '1')), kOk);  // 7144 bytes, changed
  text.insert(0, std::string(1000, '1'));
  w.position = 100;
  ASSERT_EQ(SeekCursor(w), kOk);
  // Precondition of the case: all 5000 old bytes are contiguous before the replacement, so any
  // shortening happens during it.
  ASSERT_GE(w.ahead, 5000);
  std::string by(7000, '2');
  ASSERT_EQ(Replace(w, 5000, by), kOk);
  text.replace(100, 5000, by);
  EXPECT_EQ(w.position, 7100);
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(CheckTextBuffers(), "");
}

TEST_F(CursorTest, SeekReaderHandsOutTheTextBlockByBlock) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "r" + std::to_string(i) + "\t\n";
  Window& w = Open(text);
  w.position = 20000;
  ASSERT_EQ(SeekCursor(w), kOk);
  // The file on disk still has the old bytes, so the reader must deliver the edited block from
  // memory.
  ASSERT_EQ(Replace(w, 3, "XYZW"), kOk);
  text.replace(20000, 3, "XYZW");
  PlaceReaderAtMainBlock(w);
  std::string read;
  w.read_position = 0;
  for (;;) {
    ASSERT_EQ(SeekReader(w), kOk);
    // The end of the text is kOk with nothing remaining, not an error status. SeekReader leaves
    // read_position alone, so the loop advances it.
    if (w.read_remaining == 0) break;
    read.append(reinterpret_cast<const char*>(w.read_pointer), w.read_remaining);
    w.read_position += w.read_remaining;
  }
  EXPECT_EQ(read, text);
  EXPECT_TRUE(w.cursor_flags & kReadPinned);
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

TEST_F(CursorTest, ReaderPlacedAtTheMainBlockReadsContextAroundTheCursor) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  Window& w = Open(text);
  w.position = 3500;
  ASSERT_EQ(SeekCursor(w), kOk);
  // Offsets before and after the cursor, on both sides of the block boundary at 6144, and the last
  // byte, where only one byte remains to compare.
  for (int32_t at : {2501, 3510, 6143, 6144, 9999}) {
    PlaceReaderAtMainBlock(w);
    w.read_position = at;
    ASSERT_EQ(SeekReader(w), kOk);
    ASSERT_GT(w.read_remaining, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.read_pointer),
                          std::min<int>(w.read_remaining, 20)),
              text.substr(at, std::min<int>(w.read_remaining, 20)))
        << at;
  }
}

// A text that streams its writes: each changed expansion the cursor
// re-seeks in is left behind whole (or, with the switch off, split into
// small blocks), and the large buffers run short with the small pools, so
// fronts left behind are split again when their buffer is taken; the
// line feeds of the split text are counted again, or taken from those the
// replacements kept. The text,
// the cursor's line and column, and the start line and column of every
// block must be those of the text itself either way.
TEST_F(CursorTest, ChangedExpansionsLeftBehindKeepTheTextAndItsCounts) {
  std::mt19937 rng(20270104);
  std::string text;
  while (text.size() < 60000) {
    const size_t length = rng() % 23 == 0 ? 9000 : rng() % 150;
    for (size_t i = 0; i < length; ++i) text.push_back(rng() % 9 == 0 ? '\t' : 'a' + rng() % 26);
    text.push_back('\n');
  }
  // Line and column of every offset of s.
  auto counts = [](const std::string& s, std::vector<int32_t>* lines,
                   std::vector<int32_t>* columns) {
    int32_t line = 0, column = 0;
    for (char c : s) {
      lines->push_back(line);
      columns->push_back(column);
      if (c == '\n') {
        ++line;
        column = 0;
      } else {
        column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
      }
    }
    lines->push_back(line);
    columns->push_back(column);
  };
  for (const ExpansionMode mode : {ExpansionMode{true, true, false, false},
                                   ExpansionMode{true, true, false, true}, ExpansionMode{}}) {
    SCOPED_TRACE(std::string(mode.leave_behind ? "left behind" : "split") +
                 (mode.count_once ? ", counted once" : ", counted again"));
    g_expansion = mode;
    Window& w = Open(text);
    w.buffer->streaming = w.buffer->stream_writes = true;
    std::string expected = text;
    std::vector<int32_t> lines, columns;
    counts(text, &lines, &columns);
    int32_t added = 0;  // bytes put in before the cursor
    int hits = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      const int32_t target = static_cast<int32_t>(at) + added;
      ASSERT_EQ(MoveCursor(w, target - w.position), kOk);
      ASSERT_EQ(w.position, target);
      if (++hits % 37 == 0) {
        ASSERT_EQ(CursorLine(w), lines[at]) << "at " << at;
        // A ';' went before every line feed of this line's start: none.
        ASSERT_EQ(CursorColumn(w), columns[at]) << "at " << at;
      }
      ASSERT_EQ(Replace(w, 1, ";\n"), kOk);
      ++added;
    }
    for (size_t at = expected.size(); at-- > 0;) {
      if (expected[at] == '\n') expected.insert(at, ";");
    }
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(CheckTextBuffers(), "");
    lines.clear();
    columns.clear();
    counts(expected, &lines, &columns);
    TextBlock* b = nullptr;
    ASSERT_EQ(FirstBlock(w.buffer, &b), kOk);
    for (int blocks = 0;; ++blocks) {
      const size_t start = static_cast<size_t>(b->start_offset);
      ASSERT_LE(start, expected.size());
      ASSERT_EQ(b->start_line, lines[start]) << "block " << blocks << " at " << start;
      ASSERT_EQ(b->start_column, columns[start]) << "block " << blocks << " at " << start;
      if (StepBlock(&b, 1) != kOk) break;
    }
    ResetExpansionMode();
  }
}

// A run of hits of one byte leaves the cursor, the gap, the block's bytes
// and line feeds and the pending line and column as the moves and
// replacements it stands for would, hit by hit; between runs, the cursor
// steps byte by byte (its line and column settled at times) and replaces
// where it stands on the byte.
TEST_F(CursorTest, RunOfHitsMatchesTheHitByHitMovesAndReplacements) {
  struct Op {
    bool run = false;
    bool settle = false;  // a reader of the line and column before the step
    HitRun bounds;
    uint32_t hits = 0;  // what the run made
  };
  auto snapshot = [](const Window& w) {
    std::string s = std::to_string(w.position) + "/" + std::to_string(w.offset) + "/" +
                    std::to_string(w.ahead) + "/" + std::to_string(w.end_reached) + " line " +
                    std::to_string(CursorLine(w)) + ":" + std::to_string(CursorColumn(w));
    const TextBlock* b = w.main_block;
    if (b != nullptr && b->data != nullptr) {
      s += " lf " + std::to_string(b->line_feeds) + " tail " + std::to_string(b->unchanged_tail);
      s += " gap " + std::to_string(CursorGapSize(b)) + "@" +
           std::to_string(CursorGapSize(b) ? g_cursor_gap.start : 0) + " ";
      s.append(reinterpret_cast<const char*>(b->data), b->used);
    }
    return s;
  };
  auto step = [this](Window& w, const std::string& replacement) {
    if (w.ahead > 0 && *w.pointer == '\n') return Replace(w, 1, replacement);
    return MoveCursor(w, 1);
  };
  std::mt19937 rng(21);
  for (const std::string& replacement :
       std::vector<std::string>{";\n", "", "xy", "\n\t-\n" + std::string(40, 'r'),
                                std::string(300, 'g') + "\n"}) {
    SCOPED_TRACE("replacement of " + std::to_string(replacement.size()));
    std::string text;
    while (text.size() < 40000) {
      text += std::string(rng() % 120, "ab\t "[rng() % 4]);
      text += '\n';
    }
    std::vector<Op> ops;
    std::vector<std::string> seen;
    uint32_t made = 0;
    {
      Window& w = Open(text);
      while (w.ahead > 0 && ops.size() < 20000) {
        Op op;
        op.run = rng() % 3 != 0;
        if (op.run) {
          op.bounds.byte = '\n';
          op.bounds.replacement = reinterpret_cast<const uint8_t*>(replacement.data());
          op.bounds.replacement_length = static_cast<uint16_t>(replacement.size());
          op.bounds.max_hits = rng() % 4 == 0 ? UINT32_MAX : 1 + rng() % 30;
          op.bounds.budget = rng() % 4 == 0 ? UINT64_MAX : rng() % 3000;
          if (rng() % 2 == 0) op.bounds.stop_position = w.position + static_cast<int64_t>(rng() % 4000);
          uint64_t passed = 0;
          op.hits = ReplaceRunOfHits(w, op.bounds, &passed);
          made += op.hits;
        } else {
          op.settle = rng() % 4 == 0;
          if (op.settle) SettleLines(w);
          ASSERT_EQ(step(w, replacement), kOk);
        }
        ops.push_back(op);
        seen.push_back(snapshot(w));
      }
    }
    EXPECT_GT(made, 100u);
    const std::string with_runs = Text();
    Window& w = Open(text);
    for (size_t i = 0; i < ops.size(); ++i) {
      if (!ops[i].run) {
        if (ops[i].settle) SettleLines(w);
        ASSERT_EQ(step(w, replacement), kOk);
      }
      for (uint32_t hit = 0; hit < ops[i].hits; ++hit) {
        const void* at = std::memchr(w.pointer, '\n', w.ahead);
        ASSERT_NE(at, nullptr);
        const auto skip = static_cast<const uint8_t*>(at) - w.pointer;
        if (skip > 0) {
          ASSERT_EQ(MoveCursor(w, static_cast<int32_t>(skip)), kOk);
        }
        ASSERT_EQ(Replace(w, 1, replacement), kOk);
      }
      ASSERT_EQ(snapshot(w), seen[i]) << "op " << i;
    }
    EXPECT_EQ(Text(), with_runs);
    EXPECT_EQ(CheckTextBuffers(), "");
  }
}

}  // namespace
}  // namespace vdx
