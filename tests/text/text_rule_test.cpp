// The text rule: which bytes of a first block count as text, and the 95 %
// threshold, with UTF-8 sequences valid, invalid and cut by the block end.
#include "text/text_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vdx {
namespace {

size_t Count(const std::string& bytes) {
  return CountTextBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool IsText(const std::string& bytes) {
  return IsTextSample(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TextRuleTest, TextBytesOfAsciiAndUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t text_bytes;
  } cases[] = {
      {"ascii, tab, CR, LF, DEL", "a b\t\r\n\x7f", 7},
      {"control bytes and NUL", std::string("\x01\x1a\x1b\0", 4), 0},
      {"two-byte letters", "caf\xc3\xa9 Z\xc3\xbcrich", 13},
      {"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 9},
      {"four-byte sequence", "\xf0\x9f\x98\x80", 4},
      {"largest code point U+10FFFF", "\xf4\x8f\xbf\xbf", 4},
      {"stray continuation bytes", "a\x80\xbf", 1},
      {"overlong two-byte", "\xc0\xaf\xc1\xbf", 0},
      {"overlong three-byte", "\xe0\x80\xaf", 0},
      {"overlong four-byte", "\xf0\x80\x80\xaf", 0},
      {"surrogate", "\xed\xa0\x80", 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80", 0},
      {"lead before ASCII", "\xc3" "A", 1},
      {"three-byte lead with one continuation, then ASCII", "\xe6\x97" "x", 1},
      {"two-byte sequence cut by the end", "a\xc3", 2},
      {"four-byte sequence cut by the end", "a\xf0\x9f\x98", 4},
      {"cut sequence with an invalid second byte", "a\xe0\x80", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(c.bytes), c.text_bytes) << c.what;
}

TEST(TextRuleTest, NinetyFivePercentOfTextBytesIsText) {
  EXPECT_TRUE(IsText(""));
  struct Case {
    std::string bytes;
    bool text;
  } cases[] = {
      {std::string(95, 'a') + std::string(5, '\0'), true},
      {std::string(94, 'a') + std::string(6, '\0'), false},
      // 19 two-byte letters and 57 ASCII bytes = 95 text bytes of 100.
      {Repeat("\xc3\xa9", 19) + std::string(57, 'a') + std::string(5, '\x01'), true},
      {Repeat("\xc3\xa9", 19) + std::string(56, 'a') + std::string(6, '\x01'), false},
      // One invalid sequence in ordinary prose stays text.
      {std::string(60, 'a') + "\xed\xa0\x80" + std::string(37, 'b'), true},
      // Latin-1 prose (each accent a lone lead byte) is binary once accents
      // pass 5 %.
      {std::string(90, 'a') + std::string(10, '\xe9'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsText(c.bytes), c.text) << c.bytes.size();
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

// The eight-byte count against the plain one, over random mixes of
// printable ASCII, line ends, control bytes, UTF-8 sequences and stray
// high bytes, at every length and offset.
TEST(TextRuleTest, WordCountAgreesWithThePlainCount) {
  std::mt19937 rng(11);
  const std::string pieces[] = {"abcdefgh", "x", " ~\x7f", "\t", "\r\n", std::string(1, '\0'),
                                "\x1f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x80",
                                "\xff", "\xed\xa0\x80", "\xc0\xaf"};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    while (bytes.size() < rng() % 80) bytes += pieces[rng() % std::size(pieces)];
    for (size_t from = 0; from < std::min<size_t>(bytes.size(), 9); ++from) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + from;
      const size_t n = bytes.size() - from;
      g_text_rule.plain = true;
      const size_t plain = CountTextBytes(p, n);
      g_text_rule.plain = false;
      ASSERT_EQ(CountTextBytes(p, n), plain) << round << " " << from;
    }
  }
}

}  // namespace
}  // namespace vdx
