// Tests of the prompt-key reader and the line editor on the in-memory
// console: key sets, folding, echo, end of input, editing keys, insert and
// overwrite, digits only.
#include "console/prompt_input.h"

#include <gtest/gtest.h>

#include "support/memory_console.h"

namespace vdx {
namespace {

// Feeds scripted keys to the prompt reader and the line editor, then compares the returned index
// or text with what the in-memory screen shows. Both take their keys from the MemoryConsole built
// at the start of a case, so the key string must be complete before the call. When the string runs
// out, the readers see the end of input. Editing keys are two bytes, a zero and a code; the
// explicit length 2 is needed because a plain literal would end at the zero.
const std::string kLeft("\0\x4b", 2), kRight("\0\x4d", 2), kHome("\0\x47", 2),
    kEnd("\0\x4f", 2), kDel("\0\x53", 2), kInsert("\0\x52", 2),
    kUp("\0\x48", 2);

TEST(ReadPromptKeyTest, IgnoresOtherKeysAndEchoesLowerCase) {
  MemoryConsole c("xZ1Q");
  // The keys x, Z and 1 are consumed without an echo; Q is folded to q, which is index 0 of the
  // set.
  EXPECT_EQ(ReadPromptKey("qy"), 0);
  EXPECT_EQ(c.Row(0), "q");
  EXPECT_EQ(c.keyboard.KeysLeft(), 0u);
}

TEST(ReadPromptKeyTest, UpperCaseAndExtendedKeys) {
  MemoryConsole c(kLeft + "Y");
  EXPECT_EQ(ReadPromptKey("qy"), 1);
  EXPECT_EQ(c.Row(0), "y");
}

TEST(ReadPromptKeyTest, EnterAndEscapeAreNotEchoed) {
  MemoryConsole c("\r\x1b\n\n");
  EXPECT_EQ(ReadPromptKey("y\r\x1b"), 1);
  EXPECT_EQ(ReadPromptKey("y\r\x1b"), 2);
  EXPECT_EQ(ReadPromptKey("y\r\x1b"), 1);  // a script's line feed is Enter
  // Carriage return is index 2 in this set, so the result 1 shows that the line feed matched
  // itself.
  EXPECT_EQ(ReadPromptKey("y\n\r"), 1);    // unless the set has its own
  EXPECT_EQ(c.Row(0), "");
}

TEST(ReadPromptKeyTest, EndOfInputGivesTheSafeAnswer) {
  struct Case {
    std::string set;
    uint16_t index;
    std::string echo;
  };
  // In each of these sets the expected answer is the last key; a letter is echoed, Escape and
  // Enter are not.
  const Case cases[] = {
      {"yadcvpq", 6, "q"},    // quit
      {"tab\x1b", 3, ""},     // Escape
      {"yn", 1, "n"},         // the last key
      {"yn\r", 2, ""},
  };
  for (const Case& t : cases) {
    MemoryConsole c;
    EXPECT_EQ(ReadPromptKey(t.set), t.index) << t.set;
    // Read between the two calls, so the row holds the echo of the first one alone.
    EXPECT_EQ(c.Row(0), t.echo);
    EXPECT_EQ(ReadPromptKey(t.set), t.index);  // and again, never waiting
  }
}

TEST(ReadPromptKeyTest, RawModeGivesEditingCodes) {
  MemoryConsole c(kLeft + kRight + kHome + kEnd + kDel + kUp + "A" + "\x1b");
  EXPECT_EQ(ReadPromptKey(), kKeyLeft);
  EXPECT_EQ(ReadPromptKey(), kKeyRight);
  EXPECT_EQ(ReadPromptKey(), kKeyHome);
  EXPECT_EQ(ReadPromptKey(), kKeyEnd);
  EXPECT_EQ(ReadPromptKey(), kKeyDelete);
  EXPECT_EQ(ReadPromptKey(), 'A');  // Up is ignored; case is kept
  EXPECT_EQ(ReadPromptKey(), kKeyEscape);
  EXPECT_EQ(ReadPromptKey(), kKeyEscape);  // end of input
}

TEST(ReadPromptKeyTest, CursorShapeFollowsInsertToggle) {
  MemoryConsole c("x" + kInsert + "y");
  EXPECT_EQ(ReadPromptKey("xy"), 0);
  EXPECT_EQ(c.screen.shape(), CursorShape::kBlock);
  // The Insert key itself is ignored, but the editor now overwrites.
  EXPECT_EQ(ReadPromptKey(), 'y');
  // State 0 goes with the underline cursor and overwriting; the block seen before the toggle means
  // inserting.
  EXPECT_EQ(g_console.cursor_shape_state, 0);
  EXPECT_EQ(c.screen.shape(), CursorShape::kUnderline);
}

struct LineCase {
  const char* name;
  std::string given;
  std::string keys;
  uint16_t max;
  bool digits;
  int16_t result;
  std::string text;
  // Differs from the text after Escape or end of input: the string is emptied, but the typed
  // characters stay on the screen.
  std::string screen;
};

TEST(LineInputTest, TableOfEdits) {
  // In "digits only" the editor keeps 123, Left and backspace remove the 2, and 9 goes in before
  // the 3, giving 193. In "full buffer accepts overwrites" X and Y replace a and b, then the
  // second Insert returns to inserting and z is refused. The split literal "a\x7f" "b" keeps the b
  // from being read as a further hex digit.
  const LineCase cases[] = {
      {"typed text keeps its case", "", "AbC\r", 20, false, 0, "AbC", "AbC"},
      {"given text kept", "hello", "\r", 20, false, 0, "hello", "hello"},
      {"line feed ends too", "", "ab\n", 20, false, 0, "ab", "ab"},
      {"escape empties", "hello", "xy\x1b", 20, false, -1, "", "helloxy"},
      {"end of input is escape", "keep", "more", 20, false, -1, "", "keepmore"},
      {"insert in the middle", "", "abc" + kLeft + kLeft + "X\r", 20, false, 0,
       "aXbc", "aXbc"},
      {"backspace clears last cell", "abc", "\b\r", 20, false, 0, "ab", "ab"},
      {"backspace in the middle", "abcd", kLeft + kLeft + "\b\r", 20, false,
       0, "acd", "acd"},
      {"backspace at start ignored", "ab", kHome + "\b\r", 20, false, 0, "ab",
       "ab"},
      {"delete at cursor", "abcd", kHome + kDel + kRight + kDel + "\r", 20,
       false, 0, "bd", "bd"},
      {"delete at end ignored", "ab", kDel + "\r", 20, false, 0, "ab", "ab"},
      {"home and end", "bc", kHome + "a" + kEnd + "d\r", 20, false, 0, "abcd",
       "abcd"},
      {"full buffer refuses inserts", "", "abcdef\r", 4, false, 0, "abcd",
       "abcd"},
      {"full buffer accepts overwrites", "abcd",
       kInsert + kHome + "XY" + kInsert + "z\r", 4, false, 0, "XYcd", "XYcd"},
      {"overwrite at end appends", "ab", kInsert + "cd\r", 20, false, 0,
       "abcd", "abcd"},
      {"digits only", "", "1a-2.3 " + kLeft + "\b9\r", 20, true, 0, "193",
       "193"},
      {"control keys ignored", "", std::string("a\x01\x7f\tb\r"), 20, false,
       0, "a\x7f" "b", "a\x7f" "b"},
  };
  for (const LineCase& t : cases) {
    // A fresh console per case starts in insert mode. "overwrite at end appends" leaves the editor
    // overwriting, and with that state "digits only" would end as 19.
    MemoryConsole c(t.keys);
    std::string text = t.given;
    EXPECT_EQ(LineInput(text, t.max, t.digits), t.result) << t.name;
    EXPECT_EQ(text, t.text) << t.name;
    EXPECT_EQ(c.Row(0), t.screen) << t.name;
  }
}

TEST(LineInputTest, TranscriptShowsTheFinalText) {
  MemoryConsole c("\b\bZZ\r" + kHome + "X" + kEnd + "\x1b", 80, 25, 24);
  WriteString("save as: ");
  std::string text = "b.txt";
  EXPECT_EQ(LineInput(text, 60, false), 0);
  EXPECT_EQ(text, "b.tZZ");
  // The line feed is written here because LineInput leaves the cursor on the edited line, after
  // Enter as after Escape.
  WriteString("\nname? ");
  text = "";
  EXPECT_EQ(LineInput(text, 60, false), -1);
  WriteString("\n");
  EXPECT_EQ(c.Transcript(), "save as: b.tZZ\nname? X\n");
}

TEST(LineInputTest, TranscriptOfAnEditThatWrapsAcrossRows) {
  // With the 4 characters of "as: " the path fills the 80 columns exactly. Inserting "c:" at its
  // start pushes two characters onto the next row, yet the transcript must show one unbroken line.
  std::string path(76, 'p');
  MemoryConsole c(kHome + "c:\r", 80, 25, 24);
  WriteString("as: ");
  std::string text = path;
  EXPECT_EQ(LineInput(text, 200, false), 0);
  WriteString("\nok\n");
  EXPECT_EQ(text, "c:" + path);
  EXPECT_EQ(c.Transcript(), "as: c:" + path + "\nok\n");
}

TEST(LineInputTest, EnterAndEscapeLeaveTheCursorAfterTheText) {
  for (const char* end : {"\r", "\x1b", ""}) {
    // Two Left keys put the cursor at column 11; each ending, with the empty string standing for
    // end of input, must move it to 10 + 3 = 13, so that later output does not overwrite the text.
    MemoryConsole c("abc" + kLeft + kLeft + end);
    SetCursor(10, 0);
    std::string text;
    (void)LineInput(text, 20, false);
    EXPECT_EQ(c.screen.cursor_column(), 13);
  }
}

}  // namespace
}  // namespace vdx
