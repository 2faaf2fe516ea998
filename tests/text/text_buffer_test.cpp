// Block layout of the paged buffer: lazy reading in 3072-byte pieces, the
// text flag, expansion and the split rules of shrinking, paging records of
// two buffers through their swap files, and failures of the swap file and
// of the source making a text unwritable.
#include "text/cursor_gap.h"
#include "text/text_buffer.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "host/fault_injection.h"
#include "support/scratch_directory.h"
#include "language/value.h"
#include "support/text_buffer_fixture.h"

namespace vdx {
namespace {

using test::ScratchDirectory;
using test::TextBufferFixture;

std::string Lines(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i) + "\tof text\r\n";
  }
  text.resize(size);
  return text;
}

// The non-merged blocks of a buffer in text order: their used lengths.
std::vector<int> BlockSizes(TextBuffer& buffer) {
  std::vector<int> sizes;
  TextBlock* b = nullptr;
  EXPECT_EQ(FirstBlock(&buffer, &b), kOk);
  for (;;) {
    sizes.push_back(b->used);
    if (StepBlock(&b, 1) != kOk) break;
  }
  return sizes;
}

// An edit pass over a text larger than the pools, as a run of the program
// makes it: a replacement every so often, moving forward to the end. False
// when a forward move landed before where it started or the pass did not end.
bool EditToTheEnd(Window& w, uint16_t old_length = 4, const std::string& text = "WORDS!") {
  for (int moves = 0; moves < 100000; ++moves) {
    const int32_t before = w.position;
    Status status = ReplaceAtCursor(w, old_length, reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<uint16_t>(text.size()));
    if (w.position < before) return false;
    const int32_t after_edit = w.position;
    if (status != kOk || MoveCursor(w, 1500) != kOk) return w.position >= after_edit;
    if (w.position < after_edit) return false;
  }
  return false;
}

class TextBufferTest : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  TextBufferFixture fixture;

  int OpenText(const std::string& text) {
    return fixture.Open(dir.Write("t" + std::to_string(count_++), text));
  }
  bool SwapFileExists() {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(ListDirectory(dir.path(), &entries), kOk);
    for (auto& e : entries) {
      if (e.name.rfind("~vx", 0) == 0) return true;
    }
    return false;
  }

 private:
  int count_ = 0;
};

TEST_F(TextBufferTest, SourceIsReadInPiecesOf3072Bytes) {
  struct Case {
    size_t size;
    std::vector<int> blocks;
  } cases[] = {
      {0, {0}},
      {3071, {3071}},
      {3072, {3072, 0}},  // the placeholder reads nothing and ends the text
      {3073, {3072, 1}},
      {7000, {3072, 3072, 856}},
  };
  for (const Case& c : cases) {
    int n = OpenText(Lines(c.size));
    TextBuffer& buffer = fixture.BufferOf(n);
    TextBlock* first = nullptr;
    ASSERT_EQ(FirstBlock(&buffer, &first), kOk);
    EXPECT_TRUE(first->IsFirst());
    EXPECT_EQ(first->IsLast(), c.blocks.size() == 1) << c.size;
    EXPECT_EQ(buffer.text_flag, 1) << c.size;
    EXPECT_EQ(BlockSizes(buffer), c.blocks) << c.size;
    EXPECT_EQ(fixture.ReadBack(n), Lines(c.size)) << c.size;
  }
}

TEST_F(TextBufferTest, TextFlagNeedsNinetyFivePercentTextBytes) {
  struct Case {
    int binary_bytes;
    uint8_t text_flag;
  } cases[] = {{0, 1}, {5, 1}, {6, 0}};
  for (const Case& c : cases) {
    std::string text(100 - c.binary_bytes, 'a');
    text[10] = '\t';
    text[11] = '\n';
    text[12] = '\r';
    text[13] = 0x7F;
    text += std::string(c.binary_bytes, '\x01');
    int n = OpenText(text);
    EXPECT_EQ(fixture.BufferOf(n).text_flag, c.text_flag) << c.binary_bytes;
    Window& w = fixture.Select(n);
    EXPECT_EQ(w.track_lines, c.text_flag);
    // A binary text counts no lines in any block.
    w.position = 50;
    ASSERT_EQ(SeekCursor(w), kOk);
    EXPECT_EQ(CursorLine(w), c.text_flag ? 1 : 0);
  }
}

TEST_F(TextBufferTest, ChangedBlockOf8191BytesSplitsIntoThreePieces) {
  std::string text = Lines(3 * 3072);
  int n = OpenText(text);
  Window& w = fixture.Select(n);
  TextBlock* b = w.main_block;
  ASSERT_EQ(b->used, 6144);  // its own 3072 and one merged block
  std::string insert(2047, 'x');
  ASSERT_EQ(ReplaceAtCursor(w, 0, reinterpret_cast<const uint8_t*>(insert.data()),
                            2047),
            kOk);
  ASSERT_EQ(w.main_block, b);
  ASSERT_EQ(b->used - CursorGapSize(b), 8191);  // the gap not counted
  ASSERT_EQ(ShrinkBlock(b), kOk);
  EXPECT_EQ(BlockSizes(fixture.BufferOf(n)),
            (std::vector<int>{2731, 2730, 2730, 3072, 0}));
  EXPECT_EQ(CheckTextBuffers(), "");
  EXPECT_EQ(fixture.ReadBack(n), insert + text);
}

TEST_F(TextBufferTest, ChangedBlockSplitsByItsLength) {
  struct Case {
    int grow;
    std::vector<int> blocks;
  } cases[] = {
      {-3072, {3072, 3072, 0}},            // 3072 stays one block
      {-3071, {1537, 1536, 3072, 0}},      // 3073: two halves
      {0, {3072, 3072, 3072, 0}},          // 6144: two halves
      {1, {2049, 2048, 2048, 3072, 0}},    // 6145: three pieces
  };
  for (const Case& c : cases) {
    std::string text = Lines(3 * 3072);
    int n = OpenText(text);
    Window& w = fixture.Select(n);
    TextBlock* b = w.main_block;
    std::string expected = text;
    if (c.grow < 0) {
      ASSERT_EQ(ReplaceAtCursor(w, static_cast<uint16_t>(-c.grow), nullptr, 0), kOk);
      expected.erase(0, -c.grow);
    } else {
      std::string insert(c.grow, 'y');
      ASSERT_EQ(ReplaceAtCursor(w, 0, reinterpret_cast<const uint8_t*>(insert.data()),
                                static_cast<uint16_t>(c.grow)),
                kOk);
      expected.insert(0, insert);
      if (c.grow == 0) b->state |= kBlockChanged;
    }
    ASSERT_EQ(ShrinkBlock(b), kOk);
    EXPECT_EQ(BlockSizes(fixture.BufferOf(n)), c.blocks) << c.grow;
    EXPECT_EQ(CheckTextBuffers(), "");
    EXPECT_EQ(fixture.ReadBack(n), expected) << c.grow;
    fixture.CloseAll();
  }
}

// An edit before the merged tail of an expansion gives the tail back to its
// block unchanged, to be read again from the source; an edit in the tail
// makes the whole expansion changed text.
TEST_F(TextBufferTest, EditBeforeTheMergedTailLeavesTheTailUnchanged) {
  for (int32_t at : {100, 3071, 3072, 5000}) {
    std::string text = Lines(3 * 3072);
    int n = OpenText(text);
    Window& w = fixture.Select(n);
    w.position = at;
    ASSERT_EQ(SeekCursor(w), kOk);
    TextBlock* b = w.main_block;
    ASSERT_EQ(b->used, 6144);
    ASSERT_EQ(ReplaceAtCursor(w, 1, reinterpret_cast<const uint8_t*>("Z"), 1), kOk);
    text.replace(at, 1, "Z");
    ASSERT_EQ(ShrinkBlock(b), kOk);
    TextBlock* tail = nullptr;
    ASSERT_EQ(Neighbours(b, nullptr, &tail), kOk);
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(b->Has(kBlockDirty)) << at;
    EXPECT_EQ(tail->Has(kBlockDirty), at >= 3072) << at;
    EXPECT_EQ(tail->Has(kBlockInSource) && !tail->Has(kBlockDirty), at < 3072) << at;
    EXPECT_EQ(BlockSizes(fixture.BufferOf(n)), (std::vector<int>{3072, 3072, 3072, 0})) << at;
    EXPECT_EQ(CheckTextBuffers(), "");
    EXPECT_EQ(fixture.ReadBack(n), text) << at;
    fixture.CloseAll();
  }
}

TEST_F(TextBufferTest, UnchangedExpansionSplitsBackWithoutWritingAnything) {
  std::string text = Lines(3 * 3072 + 10);
  int n = OpenText(text);
  Window& w = fixture.Select(n);
  TextBlock* b = w.main_block;
  ASSERT_EQ(b->used, 6144);
  ASSERT_EQ(ShrinkBlock(b), kOk);
  EXPECT_EQ(BlockSizes(fixture.BufferOf(n)),
            (std::vector<int>{3072, 3072, 3072, 10}));
  EXPECT_FALSE(fixture.BufferOf(n).swap_created);
  EXPECT_FALSE(SwapFileExists());
  EXPECT_EQ(fixture.ReadBack(n), text);
}

// Records of an unchanged text are rebuilt from what is kept of them:
// seeking all over a text far larger than the pools finds every position,
// line and column, and nothing is created or written.
TEST_F(TextBufferTest, UnchangedTextLargerThanThePoolsIsNeverWritten) {
  const std::string text = Lines(2000000);
  int n = OpenText(text);
  g_host_faults.active = true;  // counting only
  Window& w = fixture.Select(n);
  for (int32_t position : {1900000, 3000, 1234567, 0, 1999999, 700001, 700000, 3071}) {
    w.position = position;
    ASSERT_EQ(SeekCursor(w), kOk);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(w.pointer), 1), text.substr(position, 1));
    const std::string before = text.substr(0, position);
    EXPECT_EQ(CursorLine(w), std::count(before.begin(), before.end(), '\n')) << position;
    int32_t column = 0;
    for (size_t i = before.rfind('\n') + 1; i < before.size(); ++i) {
      column = before[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    }
    EXPECT_EQ(CursorColumn(w), column) << position;
    EXPECT_EQ(CheckTextBuffers(), "");
  }
  EXPECT_EQ(fixture.ReadBack(n), text);
  const auto& calls = g_host_faults.calls;
  EXPECT_EQ(calls[static_cast<size_t>(HostCall::kCreate)], 0u);
  EXPECT_EQ(calls[static_cast<size_t>(HostCall::kPwrite)], 0u);
  EXPECT_EQ(calls[static_cast<size_t>(HostCall::kWrite)], 0u);
  EXPECT_FALSE(fixture.BufferOf(n).swap_created);
  EXPECT_FALSE(SwapFileExists());
}

// A pass to the end reads each byte of the source once: a piece that
// straddles the end of the read-ahead keeps the bytes already held. Read
// back after a few edits (the unchanged pieces read again), the text is
// whole.
TEST_F(TextBufferTest, ForwardPassReadsEachByteOfTheSourceOnce) {
  std::string text = Lines(2000000);
  int n = OpenText(text);
  Window& w = fixture.Select(n);
  while (MoveCursor(w, 1500) == kOk) {
  }
  EXPECT_EQ(fixture.BufferOf(n).source_bytes_read, static_cast<int64_t>(text.size()));
  const std::string word = "EDIT";
  for (int32_t position : {5000, 200003, 1000000, 1999990}) {
    w.position = position;
    ASSERT_EQ(SeekCursor(w), kOk);
    ASSERT_EQ(ReplaceAtCursor(w, 4, reinterpret_cast<const uint8_t*>(word.data()), 4), kOk);
    text.replace(static_cast<size_t>(position), 4, word);
  }
  fixture.Deselect();
  EXPECT_TRUE(fixture.ReadBack(n) == text);
  EXPECT_EQ(fixture.BufferOf(n).io_error, kOk);
}

TEST_F(TextBufferTest, RecordsOfTwoBuffersArePagedToTheirOwnSwapFiles) {
  std::string first = Lines(400000);
  std::string second = Lines(600000);
  int a = OpenText(first);
  int b = OpenText(second);
  // A change in each text, so that records go to the swap files.
  Window& wa = fixture.Select(a);
  wa.position = 300000;
  ASSERT_EQ(SeekCursor(wa), kOk);
  ASSERT_EQ(ReplaceAtCursor(wa, 1, reinterpret_cast<const uint8_t*>("A"), 1), kOk);
  first.replace(300000, 1, "A");
  wa.position = 300000;
  ASSERT_EQ(SeekCursor(wa), kOk);
  fixture.Deselect();
  // Walking the second text needs far more than 64 records.
  Window& wb = fixture.Select(b);
  wb.position = 10000;
  ASSERT_EQ(SeekCursor(wb), kOk);
  ASSERT_EQ(ReplaceAtCursor(wb, 1, reinterpret_cast<const uint8_t*>("B"), 1), kOk);
  second.replace(10000, 1, "B");
  wb.position = 0;
  ASSERT_EQ(SeekCursor(wb), kOk);
  wb.position = 599990;
  ASSERT_EQ(SeekCursor(wb), kOk);
  const Window& stored = *g_windows.windows[a];
  EXPECT_TRUE(stored.cursor_flags & kMainSwapRef);
  EXPECT_FALSE(stored.cursor_flags & kMainMemoryRef);
  EXPECT_TRUE(fixture.BufferOf(a).swap_created);
  EXPECT_TRUE(fixture.BufferOf(b).swap_created);
  EXPECT_NE(fixture.BufferOf(a).swap_name, fixture.BufferOf(b).swap_name);
  struct stat st {};
  ASSERT_EQ(::stat(fixture.BufferOf(a).swap_name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The first window finds its block again through the swap offset.
  Window& again = fixture.Select(a);
  EXPECT_EQ(again.position, 300000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.pointer), 20),
            first.substr(300000, 20));
  EXPECT_EQ(CheckTextBuffers(), "");
  EXPECT_EQ(fixture.ReadBack(a), first);
  EXPECT_EQ(fixture.ReadBack(b), second);
  std::string swap = fixture.BufferOf(a).swap_name;
  fixture.CloseAll();
  EXPECT_FALSE(SwapFileExists()) << swap;
}

TEST_F(TextBufferTest, PagingRecordsNeverShrinksTheBlockUnderTheCursor) {
  std::string first = Lines(20000);
  int a = OpenText(first);
  int b = OpenText(Lines(2000000));
  Window& w = fixture.Select(a);
  w.position = 5000;
  ASSERT_EQ(SeekCursor(w), kOk);
  TextBlock* main = w.main_block;
  ASSERT_TRUE(HoldsLargeBuffer(main));
  const uint8_t* pointer = w.pointer;
  // Reading the other text pages out every record that is not pinned.
  (void)fixture.ReadBack(b);
  EXPECT_FALSE(fixture.BufferOf(b).source_records.empty());
  EXPECT_EQ(w.main_block, main);
  EXPECT_TRUE(HoldsLargeBuffer(main));
  EXPECT_EQ(w.pointer, pointer);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.pointer), w.ahead),
            first.substr(5000, w.ahead));
  EXPECT_EQ(CheckTextBuffers(), "");
}

TEST_F(TextBufferTest, ShrinkWithoutSmallBuffersLeavesTheBlockExpanded) {
  std::string text = Lines(3 * 3072);
  int n = OpenText(text);
  Window& w = fixture.Select(n);
  TextBlock* b = w.main_block;
  std::string insert(2047, 'x');
  ASSERT_EQ(ReplaceAtCursor(w, 0, reinterpret_cast<const uint8_t*>(insert.data()), 2047),
            kOk);
  // Every small buffer is taken and pinned by someone else.
  TextBlock other;
  std::vector<PoolSlot*> taken;
  for (PoolSlot& slot : g_pools.small.slots) {
    if (slot.owner != nullptr) continue;
    OccupySlot(g_pools.small, slot.index, &other);
    slot.pins = 1;
    taken.push_back(&slot);
  }
  EXPECT_EQ(ShrinkBlock(b), kErrMemory);
  EXPECT_TRUE(HoldsLargeBuffer(b));
  EXPECT_EQ(b->used, 8191);
  EXPECT_TRUE(b->Has(kBlockChanged));
  for (PoolSlot* slot : taken) ReleaseSlot(*slot);
  EXPECT_EQ(CheckTextBuffers(), "");
  EXPECT_EQ(ShrinkBlock(b), kOk);
  EXPECT_EQ(fixture.ReadBack(n), insert + text);
}

TEST_F(TextBufferTest, FailingSwapWritesMakeTheTextUnwritable) {
  int n = OpenText(Lines(500000));
  Window& w = fixture.Select(n);
  // More changed text than the swap pages in memory hold.
  ASSERT_TRUE(EditToTheEnd(w));
  TextBufferFixture::FailFromNow(HostCall::kPwrite);
  w.position = 0;
  (void)SeekCursor(w);  // pages changed text and records out
  w.position = 499000;
  (void)SeekCursor(w);
  EXPECT_EQ(fixture.BufferOf(n).io_error, kErrAccess);
  EXPECT_FALSE(fixture.BufferOf(n).io_error_name.empty());
  // Reading what is left must not crash (nor fetch from the failed file).
  TextWalk walk;
  if (BeginTextWalk(&fixture.BufferOf(n), &walk) == kOk) {
    std::span<const uint8_t> piece;
    while (!walk.done && NextTextPiece(&walk, &piece) == kOk) {
    }
    EndTextWalk(&walk);
  }
}

// Fails the n-th swap write (then every later one, or that one only) and
// the n-th read, for every n of the pass: each time the pass ends, never
// moves back, and leaves the text unwritable; a pass without a failure
// gives the edited text.
TEST(TextBufferFaultTest, EveryFailingSwapCallOfAnEditPassEndsItCleanly) {
  ScratchDirectory dir;
  const std::string path = dir.Write("t", Lines(600000));
  auto pass = [&](HostCall kind, uint32_t fail_at, bool keep_failing, uint32_t* calls) {
    TextBufferFixture fixture;
    int n = fixture.Open(path);
    g_host_faults.active = true;
    g_host_faults.fail_at[static_cast<size_t>(kind)] = fail_at;
    g_host_faults.keep_failing = keep_failing;
    Window& w = fixture.Select(n);
    EXPECT_TRUE(EditToTheEnd(w)) << HostCallName(kind) << " " << fail_at;
    *calls = g_host_faults.calls[static_cast<size_t>(kind)];
    bool failed = g_host_faults.injected > 0;
    EXPECT_EQ(fixture.BufferOf(n).io_error, failed ? kErrAccess : kOk)
        << HostCallName(kind) << " " << fail_at;
    fixture.Deselect();
    std::string text = failed ? std::string() : fixture.ReadBack(n);
    EXPECT_EQ(CheckTextBuffers(), "");
    return text;
  };
  for (HostCall kind : {HostCall::kPwrite, HostCall::kPread}) {
    uint32_t calls = 0;
    std::string edited = pass(kind, 0, false, &calls);
    ASSERT_GT(calls, 2u) << HostCallName(kind);  // the pass does page
    std::string expected = Lines(600000);
    for (size_t at = 0; at < expected.size(); at += 1506) expected.replace(at, 4, "WORDS!");
    EXPECT_TRUE(edited == expected);
    for (uint32_t n = 1; n <= calls; ++n) {
      uint32_t ignored = 0;
      (void)pass(kind, n, true, &ignored);
      if (kind == HostCall::kPwrite) (void)pass(kind, n, false, &ignored);
    }
  }
}

// Edit passes over the same text, growing it and shrinking it back, split
// and merge blocks: records and texts are rewritten in the images they have,
// and new ones take the images of blocks that went away, so the swap file
// holds about one image of each kind per block, however many passes.
TEST_F(TextBufferTest, SwapImagesAreReusedAcrossEditPasses) {
  const std::string text = Lines(600000);
  int n = OpenText(text);
  Window& w = fixture.Select(n);
  TextBuffer& buffer = fixture.BufferOf(n);
  size_t most_blocks = 0;
  std::string model = text;
  const std::string grown(1200, 'x');
  for (int pass = 0; pass < 6; ++pass) {
    const size_t old_length = pass % 2 == 0 ? 4 : grown.size();
    const std::string replacement = pass % 2 == 0 ? grown : "line";
    w.position = 0;
    ASSERT_EQ(SeekCursor(w), kOk);
    ASSERT_TRUE(EditToTheEnd(w, static_cast<uint16_t>(old_length), replacement));
    for (size_t at = 0;;) {
      model.replace(at, std::min(old_length, model.size() - at), replacement);
      at += replacement.size();
      if (at + 1500 > model.size()) break;
      at += 1500;
    }
    ASSERT_EQ(buffer.io_error, kOk);
    most_blocks = std::max(most_blocks, BlockSizes(buffer).size());
  }
  fixture.Deselect();
  EXPECT_TRUE(fixture.ReadBack(n) == model);
  ASSERT_TRUE(buffer.swap_created);
  // A few images are in flight while blocks are split and merged. Texts
  // fill whole extents of their own, records the extents of theirs.
  const int64_t images = static_cast<int64_t>(most_blocks + 16);
  const int64_t texts_per_extent = kSwapExtent / static_cast<int64_t>(kTextImageSize);
  EXPECT_LE(buffer.swap_size, (images + texts_per_extent - 1) / texts_per_extent * kSwapExtent +
                                  images * kImageSize + kSwapExtent);
}

// Reading back a changed text larger than the pools fetches its records
// and rewrites their links: that dirties only the pages of record images,
// and each page of changed text is read once.
TEST_F(TextBufferTest, ReadingBackAChangedTextDirtiesOnlyRecordPages) {
  std::string model = Lines(2000000);
  int n = OpenText(model);
  Window& w = fixture.Select(n);
  TextBuffer& buffer = fixture.BufferOf(n);
  ASSERT_TRUE(EditToTheEnd(w));
  for (size_t at = 0;;) {
    model.replace(at, std::min<size_t>(4, model.size() - at), "WORDS!");
    at += 6;
    if (at + 1500 > model.size()) break;
    at += 1500;
  }
  fixture.Deselect();
  const int64_t blocks = static_cast<int64_t>(BlockSizes(buffer).size());
  g_host_faults.active = true;  // counting only
  EXPECT_TRUE(fixture.ReadBack(n) == model);
  EXPECT_EQ(buffer.io_error, kOk);
  const int64_t writes = g_host_faults.calls[static_cast<size_t>(HostCall::kPwrite)];
  const int64_t reads = g_host_faults.calls[static_cast<size_t>(HostCall::kPread)];
  const int64_t record_pages = (blocks * kImageSize + kSwapExtent - 1) / kSwapExtent + 1;
  EXPECT_LE(writes, record_pages);
  EXPECT_LE(reads, buffer.swap_size / kSwapExtent + writes);
}

TEST_F(TextBufferTest, FailingSourceReadEndsTheTextAndMakesItUnwritable) {
  int n = OpenText(Lines(200000));
  TextBuffer& buffer = fixture.BufferOf(n);
  EXPECT_EQ(buffer.io_error, kOk);
  // A read error of the source (a directory cannot be read) once the
  // pieces read ahead with the first are used up.
  FileHandle directory;
  ASSERT_EQ(OpenFileForReading(dir.path(), &directory), kOk);
  buffer.source = std::move(directory);
  std::string text = fixture.ReadBack(n);
  EXPECT_EQ(buffer.io_error, kErrAccess);
  EXPECT_EQ(buffer.io_error_name, buffer.name);
  EXPECT_TRUE(text == Lines(200000).substr(0, kReadAhead / kReadPiece * kReadPiece));
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

class VariableTextTest : public TextBufferTest {
 protected:
  Value variable;
  TextBuffer buffer;
  Window& OpenVariable(const std::string& text) {
    variable.flags = kValueRecord | kValueString;
    variable.name = "$v";
    variable.has_string = true;
    variable.text = text;
    buffer.kind = 'v';
    buffer.variable = &variable;
    buffer.swap_name = dir / "x";
    TextBlock* b = nullptr;
    EXPECT_EQ(NewBlock(&buffer, &b), kOk);
    b->kind = kBlockVariableText;
    b->state = kBlockFirst | kBlockLast;
    buffer.first = {RefForm::kMemory, SlotIndexOf(b)};
    buffer.text_flag = 1;
    auto window = std::make_unique<Window>();
    window->kind = kWindowVariable;
    window->buffer = &buffer;
    window->track_lines = 1;
    g_windows.windows.push_back(std::move(window));
    return fixture.Select(static_cast<int>(g_windows.windows.size()) - 1);
  }
  void TearDown() override {
    fixture.Deselect();
    DropBufferBlocks(&buffer);
    CloseSwapFile(&buffer);
  }
};

TEST_F(VariableTextTest, EditsSurviveTheReuseOfTheirBufferAndStopAt1000Bytes) {
  Window& w = OpenVariable("hello world");
  EXPECT_EQ(w.ahead, 11);
  const std::string there = "there";
  ASSERT_EQ(MoveCursor(w, 6), kOk);
  ASSERT_EQ(ReplaceAtCursor(w, 5, reinterpret_cast<const uint8_t*>(there.data()), 5),
            kOk);
  TextBlock* b = w.main_block;
  EXPECT_TRUE(b->Has(kBlockDirty));
  EXPECT_EQ(b->capacity, kVariableCapacity);
  // Longer than a string may be: refused, nothing changed.
  std::string long_text(995, 'x');
  EXPECT_EQ(ReplaceAtCursor(w, 0, reinterpret_cast<const uint8_t*>(long_text.data()),
                            995),
            kErrStringTooLong);
  EXPECT_EQ(b->used, 11);
  // The text buffer is reused while the window is not current: the change
  // goes to the swap file and comes back.
  fixture.Deselect();
  FlushSmallBuffer(b->data_slot->index);
  EXPECT_TRUE(buffer.swap_created);
  EXPECT_EQ(fixture.ReadBack(static_cast<int>(g_windows.windows.size()) - 1),
            "hello there");
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

// Every buffer needs a swap file of its own: a run with hundreds of open
// windows in one directory gets one for each, under names of its own.
TEST(SwapFileTest, HundredsOfBuffersEachGetASwapFile) {
  ScratchDirectory dir;
  std::vector<std::unique_ptr<TextBuffer>> buffers;
  std::set<std::string> names;
  char image[56] = {};
  for (int i = 0; i < 400; ++i) {
    buffers.push_back(std::make_unique<TextBuffer>());
    TextBuffer& buffer = *buffers.back();
    buffer.name = dir / ("f" + std::to_string(i) + ".txt");
    buffer.swap_name = buffer.name;
    int32_t offset = -1;
    ASSERT_EQ(SwapWrite(image, sizeof image, &buffer, &offset, SwapImage::kRecord), kOk) << i;
    ASSERT_TRUE(buffer.swap_created);
    names.insert(buffer.swap_name);
  }
  EXPECT_EQ(names.size(), 400u);
  for (auto& buffer : buffers) CloseSwapFile(buffer.get());
  for (const std::string& name : names) EXPECT_FALSE(ScratchDirectory::Exists(name)) << name;
}

TEST(SwapFileTest, ASwapFileThatCannotBeCreatedEndsTheRunWithStatus1) {
  ScratchDirectory dir;
  // Another buffer already has a swap file: it is removed on that exit.
  auto other = std::make_unique<TextBuffer>();
  other->swap_name = dir / "a.txt";
  char image[56] = {};
  int32_t offset = -1;
  ASSERT_EQ(SwapWrite(image, sizeof image, other.get(), &offset, SwapImage::kRecord), kOk);
  std::string other_swap = other->swap_name;
  ASSERT_TRUE(ScratchDirectory::Exists(other_swap));
  g_windows.buffers.push_back(std::move(other));
  TextBuffer buffer;
  buffer.name = "/nonexistent-vdx-dir/file.txt";
  buffer.swap_name = buffer.name;
  offset = -1;
  // The report (mirrored on standard error here) names the swap file and
  // the edited file that needed it.
  EXPECT_EXIT(
      {
        g_console.mirror_errors = true;
        g_console.mirror_program = "vdxrts";
        (void)SwapWrite(image, sizeof image, &buffer, &offset, SwapImage::kRecord);
      },
      ::testing::ExitedWithCode(1),
      "vdxrts: access error on file: /nonexistent-vdx-dir/~vx[0-9a-f]{5}\\.[0-9a-f]{3}\n"
      "vdxrts: reason: No such file or directory\n"
      "vdxrts: the swap file for /nonexistent-vdx-dir/file.txt could not be created; "
      "the run ends\n");
  EXPECT_FALSE(ScratchDirectory::Exists(other_swap));
  CloseSwapFile(g_windows.buffers.back().get());
  g_windows.buffers.clear();
}

}  // namespace
}  // namespace vdx
