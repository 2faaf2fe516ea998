// The character kind table, the letter tables and the ASCII case changes.
#include "language/character_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace vdx {
namespace {

// Compares the kind table with ranges written out by hand for all 256 byte values, then checks the
// ASCII case changes on a string and byte by byte.
TEST(CharacterKindTest, TableRowsByByteRange) {
  for (int c = 0; c < 256; ++c) {
    const uint8_t kind = kCharacterKind[static_cast<size_t>(c)];
    // Bytes that match no branch stay 0: control bytes other than tab, 127 and everything from 128
    // up. Letters carry their alphabet position in the low bits, so 'C' is 0x82 and 'c' is 0x42.
    uint8_t expected = 0;
    if (c == 9 || c == 32) expected = 0x08;
    else if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
             (c >= 123 && c <= 126))
      expected = 0x10;
    else if (c >= 48 && c <= 57) expected = 0x20;
    else if (c >= 65 && c <= 90) expected = static_cast<uint8_t>(0x80 + c - 65);
    else if (c >= 97 && c <= 122) expected = static_cast<uint8_t>(0x40 + c - 97);
    EXPECT_EQ(kind, expected) << "byte " << c;
  }
  EXPECT_EQ(kUpperLetters[25], 'Z');
  // The NUL after Z lets the table be read as a C string.
  EXPECT_EQ(kUpperLetters[26], '\0');
  EXPECT_EQ(kLowerLetters[0], 'a');
}

TEST(CharacterKindTest, CaseChangesTouchOnlyAsciiLetters) {
  // The bytes C4 and E4 differ by 32, as a letter pair does, yet neither may change.
  std::string text = "Hello, World_9 \xC4\xE4\x7F";
  LowerAscii(text.data(), text.size());
  EXPECT_EQ(text, "hello, world_9 \xC4\xE4\x7F");
  UpperAscii(text.data(), text.size());
  EXPECT_EQ(text, "HELLO, WORLD_9 \xC4\xE4\x7F");
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(ToLowerChar(b), upper ? c + 32 : c);
    EXPECT_EQ(ToUpperChar(b), lower ? c - 32 : c);
  }
}

}  // namespace
}  // namespace vdx
