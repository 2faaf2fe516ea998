// Program files: scrambling round trip, the framing checks and load results
// 0, 1, 2 and 4, and the unquote step.
#include "startup/program_loader.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/scratch_directory.h"

namespace vdx {
namespace {

// Starts from a fresh ScrambleState, so the image must be given from its first byte; a tail cut
// from a longer stream would not come out as plain text.
std::string Plain(std::string image) {
  ScrambleState state;
  Descramble(state, image);
  return image;
}

// The inverse of Plain, also on a fresh state. The tests use it to build images whose plain bytes
// they have chosen.
std::string Scrambled(std::string plain) {
  ScrambleState state;
  Scramble(state, plain);
  return plain;
}

TEST(Scramble, FirstBytesFollowTheKeyAndRunningByte) {
  // c0 = 'V' ^ seed ^ key[0]; c1 = 'D' ^ (c0 + addend) ^ key[1].
  std::string image = EncodeProgramImage("");
  // An empty payload leaves just the 10-byte header and the 10-byte trailer.
  ASSERT_EQ(image.size(), 20u);
  // Worked through: 0x56 ^ 0x5C ^ 0x76 = 0x7C. The next byte then mixes in 0x7C + 0x27 = 0xA3,
  // giving 0x44 ^ 0xA3 ^ 0x58 = 0xBF.
  uint8_t c0 = static_cast<uint8_t>('V' ^ 0x5C ^ 'v');
  uint8_t c1 = static_cast<uint8_t>('D' ^ static_cast<uint8_t>(c0 + 0x27) ^ 'X');
  EXPECT_EQ(static_cast<uint8_t>(image[0]), c0);
  EXPECT_EQ(static_cast<uint8_t>(image[1]), c1);
}

TEST(Scramble, RoundTripOverEveryByteValueAndKeyWrap) {
  std::string bytes;
  // 7 is odd, so i * 7 modulo 256 takes each byte value once in every 256 steps; 600 bytes go
  // through the whole range more than twice.
  for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(Plain(Scrambled(bytes)), bytes);
  // A stream scrambled in pieces equals one scrambled whole.
  ScrambleState state;
  // One state serves both pieces in order: b must carry on with the key position and running byte
  // that a left behind.
  std::string a = bytes.substr(0, 13), b = bytes.substr(13);
  Scramble(state, a);
  Scramble(state, b);
  EXPECT_EQ(a + b, Scrambled(bytes));
}

TEST(EncodeProgramImage, HeaderPayloadAndTrailer) {
  std::string plain = Plain(EncodeProgramImage("abc"));
  // The explicit length keeps the zero bytes, at which a plain C string would end. Numbers are
  // stored low byte first: version 2 at offset 4, payload length 3 at offset 6, header length 10
  // at offset 8.
  const std::string header("VDX\x1A\x02\x00\x03\x00\x0A\x00", 10);
  EXPECT_EQ(plain, header + "abc" + header);
}

TEST(DecodeProgramImage, Results) {
  // The payload is 10 bytes, so the image has 30: header at 0 to 9, payload at 10 to 19, trailer
  // at 20 to 29. The offsets and cuts below rely on this.
  const std::string good = EncodeProgramImage("search 'x'");
  std::string payload;
  EXPECT_EQ(DecodeProgramImage(good, 8192, payload), kLoadOk);
  EXPECT_EQ(payload, "search 'x'");
  // Bytes after the trailer are not read.
  EXPECT_EQ(DecodeProgramImage(good + "junk", 8192, payload), kLoadOk);

  struct Case {
    const char* what;
    std::string image;
    uint32_t capacity;
    int16_t result;
  };
  // Edits the plain text and scrambles it again. Each scrambled byte feeds into the next, so
  // changing one in place would also alter the plain byte after it.
  auto with_plain_byte = [&](size_t offset, char value) {
    std::string plain = Plain(good);
    plain[offset] = value;
    return Scrambled(plain);
  };
  // The version 1 image repeats its header exactly as trailer, so a mismatch cannot be what
  // rejects it. The last two cases fix the order of checks: a length of 40 exceeds the 30-byte
  // file in both, but with capacity 30 the result is kLoadTooLong, so capacity is tested before
  // the framing that follows the header.
  const Case cases[] = {
      {"empty file", "", 8192, kLoadUnreadable},
      {"shorter than a header", good.substr(0, 5), 8192, kLoadBadFraming},
      {"truncated trailer", good.substr(0, good.size() - 1), 8192, kLoadBadFraming},
      {"truncated payload", good.substr(0, 14), 8192, kLoadBadFraming},
      {"trailer differs in byte 0", with_plain_byte(good.size() - 10, 'W'), 8192, kLoadBadFraming},
      {"header differs in byte 2", with_plain_byte(2, 'Y'), 8192, kLoadBadFraming},
      {"version 1", Scrambled(std::string("VDX\x1A\x01\x00\x00\x00\x0A\x00", 10) +
                              std::string("VDX\x1A\x01\x00\x00\x00\x0A\x00", 10)), 8192, kLoadBadFraming},
      {"negative version", with_plain_byte(4, '\x80'), 8192, kLoadBadFraming},
      {"header length 11", with_plain_byte(8, 11), 8192, kLoadBadFraming},
      {"payload above capacity", good, 9, kLoadTooLong},
      {"length above file, below capacity", with_plain_byte(6, 40), 100, kLoadBadFraming},
      {"length above capacity", with_plain_byte(6, 40), 30, kLoadTooLong},
  };
  for (const Case& c : cases) {
    // A sentinel: a failed decode must leave the caller's payload untouched.
    payload = "unchanged";
    EXPECT_EQ(DecodeProgramImage(c.image, c.capacity, payload), c.result) << c.what;
    EXPECT_EQ(payload, "unchanged") << c.what;
  }
}

TEST(LoadProgramFile, FromDisk) {
  test::ScratchDirectory dir;
  std::string source(8172, 'x');  // the largest payload of an 8192-byte file
  std::string path = dir.Write("big.vdx", EncodeProgramImage(source));
  ASSERT_EQ(test::ScratchDirectory::Read(path).size(), 8192u);
  std::string payload;
  EXPECT_EQ(LoadProgramFile(path, 8192, payload), kLoadOk);
  EXPECT_EQ(payload, source);
  // A missing file and a directory give the same result as an empty image.
  EXPECT_EQ(LoadProgramFile(dir / "missing.vdx", 8192, payload), kLoadUnreadable);
  EXPECT_EQ(LoadProgramFile(dir.path(), 8192, payload), kLoadUnreadable);
}

TEST(WriteProgramFile, WritesTheImageAndLeavesNoTemporary) {
  test::ScratchDirectory dir;
  std::string path = dir / "p.vdx";
  ASSERT_EQ(WriteProgramFile(path, "abc"), kOk);
  ASSERT_EQ(WriteProgramFile(path, "second"), kOk);  // replaces an older file
  EXPECT_EQ(test::ScratchDirectory::Read(path), EncodeProgramImage("second"));
  EXPECT_FALSE(test::ScratchDirectory::Exists(path + ".tmp0"));
  EXPECT_EQ(WriteProgramFile(dir / "no/such/dir/p.vdx", "abc"), kErrAccess);
}

// Quotes come off only when the first and last bytes are the same quote character. Inside, a
// doubled quote becomes one, and a single quote or a zero byte ends the text, dropping the rest.
TEST(UnquoteProgram, Cases) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"\"a\"\"b\"", "a\"b"},
      {"`a``b`", "a`b"},
      {"\"abc", "\"abc"},          // no closing quote: unchanged
      {"\"abc`", "\"abc`"},        // different closing character
      {"abc\"", "abc\""},
      {"\"a\"b\"", "a"},           // a single quote ends the text
      {"\"\"", ""},
      {"\"", ""},                  // the opening quote is also the last byte
      {"`a\"b`", "a\"b"},          // the other quote is plain text
      {std::string("\"a\0b\"", 5), "a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    UnquoteProgram(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

// An encoded image begins 0x7C 0xBF whatever its payload, and 0xBF after an ASCII byte is a stray
// continuation byte, so the UTF-8 rule alone is enough to refuse it.
TEST(IsPlainSourceText, TextButNoProgramImage) {
  struct Case {
    std::string bytes;
    bool source;
  };
  const Case cases[] = {
      {"'x' = 'y';\r\n\t// f\xc3\xbcr \xe6\x9d\xb1\n\f", true},
      {"", false},
      {"'x';\x1a", false},          // a control byte
      {std::string("'x'\0;", 5), false},
      {"'x' \xc3", false},           // a sequence cut by the end
      {"'x' \xc3(", false},          // a lead byte without its continuation
      {"'x' \xc0\xaf", false},       // an overlong form
      {"\x80'x'", false},            // a lone continuation byte
      {EncodeProgramImage("'x';"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainSourceText(c.bytes), c.source) << c.bytes;
}

// Only the last dot of the file name counts, not one in a directory or at the start of the name. A
// source already ending in .vdp maps to itself, so the result can equal the input path.
TEST(DefaultProgramPath, ExtensionOfTheFileNameReplaced) {
  const std::pair<const char*, const char*> cases[] = {
      {"colour.vdx", "colour.vdp"},      {"dir/colour.vdx", "dir/colour.vdp"},
      {"a.b/plain", "a.b/plain.vdp"},    {"two.dots.src", "two.dots.vdp"},
      {".hidden", ".hidden.vdp"},        {"c:\\progs\\x.vdx", "c:\\progs\\x.vdp"},
      {"prog.vdp", "prog.vdp"},
  };
  for (const auto& [source, program] : cases) EXPECT_EQ(DefaultProgramPath(source), program) << source;
}

}  // namespace
}  // namespace vdx
