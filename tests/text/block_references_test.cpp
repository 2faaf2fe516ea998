// Cursor marks of the block store: they register with the buffer they
// point into as they are set, copied and ended, more of them than the list
// holds in place, and the store rewrites every one as it evicts and
// fetches the block they designate.
#include "text/block_references.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "support/text_buffer_fixture.h"

namespace vdx {
namespace {

using test::ScratchDirectory;
using test::TextBufferFixture;

std::set<const CursorMarks*> Registered(const TextBuffer& buffer) {
  std::set<const CursorMarks*> marks;
  buffer.marks.ForEach([&](const CursorMarks* m) { EXPECT_TRUE(marks.insert(m).second); });
  return marks;
}

TEST(BlockReferencesTest, MarksRegisterWithTheirBufferAndLeaveIt) {
  auto a = std::make_unique<TextBuffer>();
  TextBuffer b;
  std::vector<std::unique_ptr<CursorMarks>> m;
  for (int i = 0; i < 6; ++i) {
    m.push_back(std::make_unique<CursorMarks>());
    m.back()->buffer = a.get();
  }
  ASSERT_EQ(Registered(*a).size(), 6u);  // more than the list holds in place
  m[1]->buffer = &b;                     // one in place moves, one from beyond takes its place
  m[5].reset();                          // marks that end leave their buffer
  m[0]->buffer = a.get();                // setting the same buffer again changes nothing
  EXPECT_EQ(Registered(*a), (std::set<const CursorMarks*>{m[0].get(), m[2].get(), m[3].get(), m[4].get()}));
  EXPECT_EQ(Registered(b), (std::set<const CursorMarks*>{m[1].get()}));
  {
    CursorMarks copy = *m[0];  // a copy registers itself
    EXPECT_EQ(Registered(*a).count(&copy), 1u);
    copy = *m[1];  // and follows what it is assigned
    EXPECT_EQ(Registered(*a).count(&copy), 0u);
    EXPECT_EQ(Registered(b).size(), 2u);
  }
  EXPECT_EQ(Registered(b).size(), 1u);
  a.reset();  // a buffer that goes clears the marks into it
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(m[i]->buffer, nullptr) << i;
  EXPECT_EQ(m[1]->buffer, &b);
  m[0]->buffer = &b;
  EXPECT_EQ(Registered(b).size(), 2u);
}

TEST(BlockReferencesTest, EveryMarkFollowsItsBlockOutOfMemoryAndBack) {
  ScratchDirectory dir;
  TextBufferFixture fixture;
  std::string text;
  for (int i = 0; text.size() < 2000000; ++i) text += "line " + std::to_string(i) + "\n";
  int n = fixture.Open(dir.Write("t", text));
  Window& w = fixture.Select(n);
  TextBlock* first = w.main_block;
  ASSERT_NE(first, nullptr);
  std::vector<std::unique_ptr<CursorMarks>> marks;
  for (int i = 0; i < 6; ++i) {
    auto m = std::make_unique<CursorMarks>();
    m->buffer = &fixture.BufferOf(n);
    m->cursor_flags = kMainMemoryRef | kReadMemoryRef;
    m->main_block = m->read_block = first;
    m->read_pointer = first->data;
    marks.push_back(std::move(m));
  }
  w.position = 1900000;  // the pools hold far less: the first record leaves memory
  ASSERT_EQ(SeekCursor(w), kOk);
  ASSERT_FALSE(IsInMemory(first) && first->IsFirst());
  int32_t image = marks[0]->main_swap;
  for (const auto& m : marks) {
    EXPECT_EQ(m->cursor_flags, kMainSwapRef | kReadSwapRef);
    EXPECT_EQ(m->main_block, nullptr);
    EXPECT_EQ(m->read_pointer, nullptr);
    EXPECT_EQ(m->main_swap, image);
    EXPECT_EQ(m->read_swap, image);
  }
  EXPECT_EQ(CheckTextBuffers(), "");
  w.position = 0;  // fetched back: the marks designate the record in memory
  ASSERT_EQ(SeekCursor(w), kOk);
  for (const auto& m : marks) {
    EXPECT_EQ(m->cursor_flags, kMainMemoryRef | kReadMemoryRef);
    EXPECT_EQ(m->main_block, w.main_block);
    EXPECT_EQ(m->read_block, w.main_block);
  }
  EXPECT_EQ(CheckTextBuffers(), "");
}

}  // namespace
}  // namespace vdx
