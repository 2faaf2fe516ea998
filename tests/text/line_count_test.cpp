// Line and column bookkeeping: known spans, the word-at-a-time count against
// its plain twin over random spans (tabs, CR LF, bytes near the line feed,
// unaligned starts), and cursor moves across block boundaries giving the
// same lines and columns both ways.
#include "text/line_count.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "support/text_buffer_fixture.h"

namespace vdx {
namespace {

LineCount Count(const std::string& text, uint32_t start_column, bool plain) {
  g_line_count.plain = plain;
  LineCount count =
      CountSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size(), start_column);
  ResetLineCount();
  return count;
}

TEST(LineCountTest, KnownSpans) {
  struct Case {
    std::string text;
    uint32_t start;
    uint32_t line_feeds, column;
    bool tab;
  } cases[] = {
      {"", 5, 0, 5, false},
      {"ab\tc", 0, 0, 9, true},          // the tab covers columns 2 to 7
      {"ab\tc", 3, 0, 9, true},
      {"x\r\n", 7, 1, 0, false},          // a carriage return is a byte like others
      {"a\tb\nxy", 0, 1, 2, false},       // only the last line counts
      {std::string(40, 'a') + "\n\t" + std::string(30, 'b'), 0, 1, 38, true},
      {std::string(100, '\n'), 9, 100, 0, false},
      {std::string(20000, '\n') + "ab", 0, 20000, 2, false},  // every byte counter full
      {std::string(3000, 'z'), 0xFFFFFFF0u, 0, 3000 - 16, false},  // wraps
  };
  for (const Case& c : cases) {
    for (bool plain : {true, false}) {
      LineCount count = Count(c.text, c.start, plain);
      EXPECT_EQ(count.line_feeds, c.line_feeds) << c.text.size() << (plain ? " plain" : "");
      EXPECT_EQ(count.column, c.column) << c.text.size() << (plain ? " plain" : "");
      EXPECT_EQ(count.tab_in_last_line, c.tab) << c.text.size() << (plain ? " plain" : "");
    }
  }
}

TEST(LineCountTest, WordCountAgreesWithThePlainCountOnRandomSpans) {
  std::mt19937_64 rng(11);
  // Line feeds and their neighbours 0x09, 0x0B, 0x8A, 0x0A ^ 0x80 make the
  // masks go wrong if they carry between bytes.
  const char alphabet[] = {'\n', '\n', '\t', '\r', 'a', ' ', '\x0B', '\x09', '\x8A', '\xFF', '\0'};
  std::string pool;
  for (int i = 0; i < 20000; ++i) pool += alphabet[rng() % sizeof alphabet];
  for (int trial = 0; trial < 4000; ++trial) {
    size_t size = rng() % 4 == 0 ? rng() % 12000 : rng() % 80;
    size_t start = rng() % (pool.size() - size);
    std::string span = pool.substr(start, size);
    if (rng() % 3 == 0) {  // long runs without a line feed
      for (char& c : span) {
        if (c == '\n') c = 'b';
      }
    }
    uint32_t column = rng() % 5 == 0 ? static_cast<uint32_t>(rng()) : rng() % 100;
    LineCount plain = Count(span, column, true);
    LineCount fast = Count(span, column, false);
    ASSERT_EQ(fast.line_feeds, plain.line_feeds) << trial;
    ASSERT_EQ(fast.column, plain.column) << trial;
    ASSERT_EQ(fast.tab_in_last_line, plain.tab_in_last_line) << trial;
  }
}

// Where the cursor stands after each move of a random walk over a text of
// many blocks, as (position, line, column) triples.
std::vector<int32_t> WalkTrace(const std::string& path, bool plain, uint64_t seed) {
  test::TextBufferFixture fixture;
  g_line_count.plain = plain;
  int n = fixture.Open(path);
  Window& w = fixture.Select(n);
  std::mt19937_64 rng(seed);
  std::vector<int32_t> trace;
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 5) {
      case 0:
        w.position = static_cast<int32_t>(rng() % 200000);
        (void)SeekCursor(w);
        break;
      case 1:
        (void)MoveCursor(w, -static_cast<int32_t>(rng() % 300));
        break;
      case 2:
        (void)GotoLine(w, static_cast<int32_t>(rng() % 3000));
        break;
      default:
        (void)MoveCursor(w, static_cast<int32_t>(rng() % 9000));
    }
    trace.insert(trace.end(), {w.position, w.line, w.column});
  }
  ResetLineCount();
  return trace;
}

TEST(LineCountTest, CursorMovesAcrossBlocksCountTheSameBothWays) {
  test::ScratchDirectory dir;
  std::mt19937_64 rng(5);
  std::string text;
  while (text.size() < 190000) {
    size_t line = rng() % 8 == 0 ? rng() % 5000 : rng() % 120;
    for (size_t i = 0; i < line; ++i) text += rng() % 9 == 0 ? '\t' : static_cast<char>('a' + rng() % 26);
    text += rng() % 2 ? "\r\n" : "\n";
  }
  std::string path = dir.Write("walk.txt", text);
  EXPECT_EQ(WalkTrace(path, false, 3), WalkTrace(path, true, 3));
}

}  // namespace
}  // namespace vdx
