// Randomized model test of the paged buffer and the cursors: several
// buffers open at once (so records and texts go to their swap files), a
// long random sequence of cursor operations and replacements, each checked
// against a plain string; at the end every text is read back whole.
// VDX_TEXT_SEED replays a run; VDX_TEXT_STEPS changes its length.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "support/text_buffer_fixture.h"
#include "text/text_rule.h"

namespace vdx {
namespace {

using test::ScratchDirectory;
using test::TextBufferFixture;

// Base 0 lets the value be decimal, 0x hexadecimal or 0 octal. The fallback serves only an unset
// variable: one that is set but holds no number gives 0.
uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text ? std::strtoull(text, nullptr, 0) : fallback;
}

// Text with CR LF and LF line ends, tabs, and now and then a line longer
// than a block; or random bytes.
std::string MakeText(std::mt19937_64& rng, size_t size, bool binary) {
  std::string text;
  text.reserve(size);
  if (binary) {
    while (text.size() < size) text += static_cast<char>(rng() & 0xFF);
    return text;
  }
  while (text.size() < size) {
    // One line in ten is 2000 to 7999 bytes long, the others 0 to 89, so empty lines occur too.
    size_t line = rng() % 10 == 0 ? 2000 + rng() % 6000 : rng() % 90;
    for (size_t i = 0; i < line && text.size() < size; ++i) {
      unsigned r = rng() % 20;
      text += r == 0 ? '\t' : static_cast<char>('a' + rng() % 26);
    }
    if (text.size() < size) text += rng() % 3 == 0 ? "\r\n" : "\n";
  }
  // A CR LF added when one byte is left overshoots by one. The cut brings the text back to exactly
  // size and leaves a lone CR at its end.
  text.resize(size);
  return text;
}

// Text insertions use capitals where MakeText uses small letters, so inserted bytes stand out in a
// failure. They hold LF and tabs but no CR.
std::string Insertion(std::mt19937_64& rng, size_t size, bool binary) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (binary) {
      text += static_cast<char>(rng() & 0xFF);
    } else {
      unsigned r = rng() % 16;
      text += r == 0 ? '\n' : r == 1 ? '\t' : static_cast<char>('A' + rng() % 26);
    }
  }
  return text;
}

// What a window shows, kept beside the real one.
struct Model {
  std::string text;
  // Byte offset of the cursor, 0 up to and including Length().
  int32_t position = 0;
  // False when the buffer was not taken for text. Lines and columns are then not compared, and the
  // line and column moves must answer kBoundary.
  bool track = true;

  int32_t Length() const { return static_cast<int32_t>(text.size()); }
  int32_t LineAt(int32_t p) const {
    // memchr keeps this fast in unoptimized builds.
    int32_t count = 0;
    const char* at = text.data();
    const char* end = at + p;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at)))) {
      ++count;
      ++at;
    }
    return count;
  }
  int32_t ColumnAt(int32_t p) const {
    // Searching from p - 1 keeps a cursor that stands on an LF in the line this LF ends. Offset 0
    // is handled apart, since p - 1 would wrap to npos and search the whole text.
    size_t start = p == 0 ? 0 : text.rfind('\n', p - 1);
    start = start == std::string::npos || p == 0 ? 0 : start + 1;
    int32_t column = 0;
    for (int32_t i = static_cast<int32_t>(start); i < p; ++i) {
      // A tab goes to the next multiple of 8: after "ab\t" the column is 8, not 3.
      column = text[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    }
    return column;
  }
};

// Run at the original pool sizes (every text pages) and at the host's.
class CursorModelTest : public ::testing::TestWithParam<PoolSizes> {
 protected:
  void SetUp() override { SetPoolSizes(GetParam()); }
  void TearDown() override {
    // The buffers are closed before the pool sizes change, so no block is in use at that moment.
    // The small sizes are then left in place for whatever test runs next.
    fixture.CloseAll();
    SetPoolSizes(kSmallPoolSizes);
  }

  // Declared before fixture and so destroyed after it: the buffers go before the directory object
  // does.
  ScratchDirectory dir;
  TextBufferFixture fixture;
  std::vector<Model> models;
  std::mt19937_64 rng;
  std::string last_op;

  // Compares the selected window with model n after a step. CursorLine and CursorColumn are asked
  // only for tracked text.
  void Check(int n) {
    const Window& w = g_windows.work;
    const Model& m = models[n];
    ASSERT_EQ(w.position, m.position) << last_op;
    if (m.track) {
      ASSERT_EQ(CursorLine(w), m.LineAt(m.position)) << last_op;
      ASSERT_EQ(CursorColumn(w), m.ColumnAt(m.position)) << last_op;
    }
    int32_t rest = m.Length() - m.position;
    // The window must offer at least 1000 contiguous bytes at the cursor, or all that is left, and
    // never more than is left. With 500 bytes to the end, ahead must be exactly 500.
    ASSERT_GE(w.ahead, std::min<int32_t>(1000, rest)) << last_op;
    ASSERT_LE(w.ahead, rest) << last_op;
    ASSERT_EQ(0, std::memcmp(w.pointer, m.text.data() + m.position, w.ahead))
        << last_op;
  }

  // Performs one random operation on the selected window and the same one on model n, which must
  // be the same text. A branch that returns early leaves the model's position alone, so the Check
  // that follows also proves that the refused call did not move the cursor.
  void Step(int n) {
    Window& w = g_windows.work;
    Model& m = models[n];
    const int32_t length = m.Length();
    const unsigned op = rng() % 100;
    if (op < 30) {
      int32_t count = static_cast<int32_t>(rng() % 601) - 300;
      if (rng() % 10 == 0) count *= 20;
      last_op = "MoveCursor " + std::to_string(count);
      Status status = MoveCursor(w, count);
      int32_t target = m.position + count;
      // Landing exactly on the end is no boundary. With length 100 and position 90, a count of 10
      // gives kOk and end_reached 0; a count of 11 gives kBoundary, position 100 and end_reached
      // 1.
      bool boundary = target < 0 || target > length;
      int32_t expected = std::clamp(target, 0, length);
      ASSERT_EQ(status, boundary ? kBoundary : kOk) << last_op;
      if (target > length) {
        ASSERT_EQ(w.end_reached, 1) << last_op;
      } else if (!boundary) {
        ASSERT_EQ(w.end_reached, 0) << last_op;
      }
      m.position = expected;
    } else if (op < 42) {
      // Counts run from -6 to 4. Zero goes to the start of the current line, -1 to the start of
      // the one before.
      int32_t count = static_cast<int32_t>(rng() % 11) - 6;
      last_op = "MoveLines " + std::to_string(count);
      Status status = MoveLines(w, count);
      if (!m.track) {
        ASSERT_EQ(status, kBoundary) << last_op;
        return;
      }
      int32_t p = m.position;
      Status expected = kOk;
      if (count > 0) {
        while (count > 0) {
          size_t lf = m.text.find('\n', p);
          if (lf == std::string::npos) {
            p = length;
            expected = kBoundary;
            break;
          }
          p = static_cast<int32_t>(lf) + 1;
          --count;
        }
      } else {
        // Walks back over 1 - count LFs and stops just after the last. In "a\nb\nc" from offset 4
        // with count -1, the LF at 3 uses up the count and the LF at 1 ends the walk at offset 2.
        // Running into the start of the text is still kOk, unlike running into the end.
        for (;;) {
          if (p == 0) break;
          --p;
          if (m.text[p] == '\n') {
            if (count == 0) {
              ++p;
              break;
            }
            ++count;
          }
        }
      }
      ASSERT_EQ(status, expected) << last_op;
      m.position = p;
    } else if (op < 52) {
      int32_t column = static_cast<int32_t>(rng() % 40) - 2;
      last_op = "MoveToColumn " + std::to_string(column);
      // Read before the call, which may change it: a flag already set makes the expected walk stop
      // at once with kBoundary.
      bool end_reached = w.end_reached != 0;
      int32_t start_column = m.track ? m.ColumnAt(m.position) : 0;
      Status status = MoveToColumn(w, column);
      if (!m.track) {
        ASSERT_EQ(status, kBoundary) << last_op;
        return;
      }
      int32_t c = std::max(column, 0);
      int32_t p = m.position;
      // A target at or left of the current column is reached from the line start. One to the right
      // is reached from the cursor.
      if (c <= start_column) {
        if (p > 0) end_reached = false;
        while (p > 0 && m.text[p - 1] != '\n') --p;
      }
      Status expected = kOk;
      int32_t col = m.ColumnAt(p);
      for (;;) {
        // Tested before the column is compared, so a target equal to the line's width also gives
        // kBoundary: column 2 of "ab\n" ends on the LF with kBoundary.
        if (end_reached || p == length || m.text[p] == '\r' ||
            m.text[p] == '\n') {
          expected = kBoundary;
          break;
        }
        int32_t after = m.text[p] == '\t' ? (col / 8 + 1) * 8 : col + 1;
        // A tab that would jump past the target is not crossed. With the cursor at column 2 before
        // a tab and target 5, the next column would be 8, so it stays at 2 with kOk.
        if (after > c) break;
        ++p;
        col = after;
      }
      ASSERT_EQ(status, expected) << last_op;
      m.position = p;
    } else if (op < 60) {
      int32_t lines = m.LineAt(length);
      int32_t line = static_cast<int32_t>(rng() % (lines + 3)) - 1;
      last_op = "GotoLine " + std::to_string(line);
      Status status = GotoLine(w, line);
      if (!m.track) {
        ASSERT_EQ(status, kBoundary) << last_op;
        return;
      }
      ASSERT_EQ(status, kOk) << last_op;
      int32_t p = 0;
      line = std::max(line, 0);
      for (int32_t k = 0; k < line; ++k) {
        size_t lf = m.text.find('\n', p);
        if (lf == std::string::npos) {
          p = length;
          break;
        }
        p = static_cast<int32_t>(lf) + 1;
      }
      m.position = p;
    } else if (op < 70) {
      int32_t target = static_cast<int32_t>(rng() % (length + 21)) - 10;
      last_op = "SeekCursor " + std::to_string(target);
      // The caller stores the wanted offset and SeekCursor makes it real, clamping offsets outside
      // the text without reporting a boundary.
      w.position = target;
      ASSERT_EQ(SeekCursor(w), kOk) << last_op;
      m.position = std::clamp(target, 0, length);
    } else if (op < 80) {
      // The reader is a second position in the same window. The model's cursor stays as it is, so
      // Check afterwards shows that moving the reader did not disturb it.
      int32_t target = static_cast<int32_t>(rng() % (length + 11)) - 5;
      last_op = "SeekReader " + std::to_string(target);
      w.read_position = target;
      ASSERT_EQ(SeekReader(w), kOk) << last_op;
      int32_t p = std::clamp(target, 0, length);
      ASSERT_EQ(w.read_position, p) << last_op;
      ASSERT_LE(w.read_remaining, length - p) << last_op;
      if (p < length) {
        ASSERT_GT(w.read_remaining, 0) << last_op;
      }
      ASSERT_EQ(0, std::memcmp(w.read_pointer, m.text.data() + p,
                               w.read_remaining))
          << last_op;
    } else if (op < 97) {
      uint16_t old_length = static_cast<uint16_t>(
          std::min<int32_t>(rng() % 3 == 0 ? rng() % 4 : rng() % 60, w.ahead));
      if (rng() % 8 == 0) old_length = static_cast<uint16_t>(rng() % (w.ahead + 1));
      // Up to 8999 bytes, which may be more than the window has ahead or the text has left. The
      // replacement then stops at the end of the text, as removed does below.
      if (rng() % 20 == 0) old_length = static_cast<uint16_t>(rng() % 9000);
      size_t size = rng() % 4 == 0 ? rng() % 3000 : rng() % 40;
      std::string text = Insertion(rng, size, !m.track);
      last_op = "ReplaceAtCursor " + std::to_string(old_length) + " by " +
                std::to_string(size) + " at " + std::to_string(m.position);
      Status status = ReplaceAtCursor(
          w, old_length, reinterpret_cast<const uint8_t*>(text.data()),
          static_cast<uint16_t>(text.size()));
      ASSERT_EQ(status, kOk) << last_op;
      int32_t removed = std::min<int32_t>(old_length, length - m.position);
      m.text.replace(m.position, removed, text);
      // The cursor ends up behind the inserted text.
      m.position += static_cast<int32_t>(text.size());
      ASSERT_EQ(fixture.BufferOf(n).modified, 1);
    } else {
      last_op = "CheckTextBuffers";
      ASSERT_EQ(CheckTextBuffers(), "");
    }
  }
};

TEST_P(CursorModelTest, RandomOperationsMatchAPlainString) {
  uint64_t seed = EnvNumber("VDX_TEXT_SEED", std::random_device{}());
  uint64_t steps = EnvNumber("VDX_TEXT_STEPS", 12000);
  bool trace = std::getenv("VDX_TEXT_TRACE") != nullptr;
  std::printf("VDX_TEXT_SEED=%llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE("VDX_TEXT_SEED=" + std::to_string(seed));
  // Seeded before the first draw, because the sizes, the texts and the steps all come from this
  // one generator.
  rng.seed(seed);

  // Sizes around 3072 test the edges of the sample that decides the text flag. The last, 2000000
  // to 3499999 bytes, is the one given to buffer 0.
  const size_t sizes[] = {0, 1, 3071, 3072, 3073, 9000, 150000,
                          2000000 + rng() % 1500000};
  int buffers = 2 + static_cast<int>(rng() % 2);
  for (int i = 0; i < buffers; ++i) {
    // The first buffer is always a large text, so that records are paged.
    size_t size = i == 0 ? sizes[7] : sizes[rng() % std::size(sizes)];
    bool binary = i != 0 && rng() % 3 == 0;
    Model m;
    m.text = MakeText(rng, size, binary);
    std::string path = dir.Write("text" + std::to_string(i), m.text);
    int n = fixture.Open(path);
    // Step and Check use one number for both the window and its model, so the two must stay
    // aligned.
    ASSERT_EQ(n, i);
    m.track = fixture.BufferOf(n).text_flag == 1;
    size_t head = std::min<size_t>(size, 3072);
    ASSERT_EQ(m.track, IsTextSample(reinterpret_cast<const uint8_t*>(m.text.data()), head))
        << "text flag of buffer " << i;
    models.push_back(m);
  }

  int current = 0;
  fixture.Select(current);
  for (uint64_t i = 0; i < steps; ++i) {
    if (rng() % 200 == 0) {
      current = static_cast<int>(rng() % buffers);
      last_op = "Select " + std::to_string(current);
      // Selecting another window stores the old one's state first, so each model's position still
      // holds when its window is chosen again.
      fixture.Select(current);
    }
    // A fatal assertion inside Step returns only from Step. Without this wrapper the loop would go
    // on with a model that no longer matches.
    ASSERT_NO_FATAL_FAILURE(Step(current)) << "step " << i;
    if (trace) std::printf("%llu: %s -> %d\n", static_cast<unsigned long long>(i), last_op.c_str(), g_windows.work.position);
    ASSERT_NO_FATAL_FAILURE(Check(current)) << "step " << i;
  }
  ASSERT_EQ(CheckTextBuffers(), "");
  // At the original sizes the large text cannot have fitted in the pools.
  if (GetParam().headers == kSmallPoolSizes.headers) {
    EXPECT_TRUE(fixture.BufferOf(0).swap_created);
  }
  for (int i = 0; i < buffers; ++i) {
    std::string text = fixture.ReadBack(i);
    ASSERT_EQ(text.size(), models[i].text.size()) << "buffer " << i;
    // ASSERT_TRUE rather than ASSERT_EQ, so that a mismatch does not print texts of millions of
    // bytes.
    ASSERT_TRUE(text == models[i].text) << "buffer " << i;
    EXPECT_EQ(fixture.BufferOf(i).io_error, kOk);
  }
}

INSTANTIATE_TEST_SUITE_P(PoolSizes, CursorModelTest,
                         ::testing::Values(kSmallPoolSizes, kHostPoolSizes),
                         [](const ::testing::TestParamInfo<PoolSizes>& info) {
                           return info.param.headers == kSmallPoolSizes.headers ? "Small" : "Host";
                         });

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

// With the swap file failing part-way, the operations go on without
// crashing or hanging, no move asked to go forward lands backward, and the
// texts are marked unwritable.
TEST(CursorFaultTest, RandomOperationsSurviveAFailingSwapFile) {
  uint64_t seed = EnvNumber("VDX_TEXT_SEED", std::random_device{}());
  std::printf("VDX_TEXT_SEED=%llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE("VDX_TEXT_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  ScratchDirectory dir;
  TextBufferFixture fixture;
  int a = fixture.Open(dir.Write("a", MakeText(rng, 1500000, false)));
  int b = fixture.Open(dir.Write("b", MakeText(rng, 800000, false)));
  int current = -1;
  for (int step = 0; step < 3000; ++step) {
    // Writes fail from step 800 on. Reads join them at 1600, and the writes keep failing.
    if (step == 800) TextBufferFixture::FailFromNow(HostCall::kPwrite);
    if (step == 1600) TextBufferFixture::FailFromNow(HostCall::kPread);
    int next = step % 400 < 200 ? a : b;
    // Done by hand instead of through Select, which expects PlaceWindowCursor to succeed; here it
    // may fail once the disk does.
    if (next != current) {
      fixture.Deselect();
      g_windows.work = *g_windows.windows[next];
      g_windows.search = static_cast<int16_t>(next);
      (void)PlaceWindowCursor(g_windows.work);
      current = next;
    }
    Window& w = g_windows.work;
    // Larger than either text at the start, so some seeks aim past the end.
    const int32_t length = 1600000;
    const int32_t before = w.position;
    const int32_t line_before = CursorLine(w);
    bool forward = false;
    const unsigned op = static_cast<unsigned>(rng() % 7);
    switch (op) {
      case 0: {
        int32_t n = static_cast<int32_t>(rng() % 4001) - 2000;
        forward = n > 0;
        (void)MoveCursor(w, n);
        break;
      }
      case 1:
        w.position = static_cast<int32_t>(rng() % length);
        forward = w.position >= before;
        (void)SeekCursor(w);
        break;
      case 2: {
        int32_t line = static_cast<int32_t>(rng() % 30000);
        forward = line > line_before;
        (void)GotoLine(w, line);
        break;
      }
      case 6:
        forward = true;
        (void)MoveLines(w, static_cast<int32_t>(rng() % 30) + 1);
        break;
      case 3:
        w.read_position = static_cast<int32_t>(rng() % length);
        (void)SeekReader(w);
        break;
      // Values 4 and 5 both land here, so two operations in seven are replacements. They leave
      // forward false, and no direction is checked.
      default: {
        std::string text = Insertion(rng, rng() % 2000, false);
        (void)ReplaceAtCursor(w, static_cast<uint16_t>(rng() % 100),
                              reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint16_t>(text.size()));
      }
    }
    ASSERT_LE(w.ahead, 8192);
    // The status is ignored, as failures are expected. What must hold is that a failed forward
    // move does not leave the cursor before its starting point.
    if (forward) {
      ASSERT_GE(w.position, before) << "step " << step << " operation " << op;
    }
  }
  fixture.Deselect();
  for (int n : {a, b}) {
    TextWalk walk;
    if (BeginTextWalk(&fixture.BufferOf(n), &walk) != kOk) continue;
    // The bound turns an endless walk into a failed expectation. A walk must also be marked done
    // when a piece could not be read.
    for (int pieces = 0; pieces < 1000000 && !walk.done; ++pieces) {
      std::span<const uint8_t> piece;
      if (NextTextPiece(&walk, &piece) != kOk) break;
    }
    EXPECT_TRUE(walk.done);
    EndTextWalk(&walk);
  }
  EXPECT_EQ(fixture.BufferOf(a).io_error, kErrAccess);
}

}  // namespace
}  // namespace vdx
