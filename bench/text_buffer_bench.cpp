// Paged text buffer benchmark: generates a text of the given size in a
// temporary directory, opens it lazily, scans it to the end through the
// main cursor, replaces a few bytes near the end, writes the whole text
// back as the window code does (temporary file, backup, rename) and checks
// its size; prints the time of each phase and the peak resident memory,
// which grows only by the records kept of unchanged pieces (12 bytes per
// 3072); also long cursor moves, with the line count's plain twin beside
// them, and the swap size after an edit in every block. Runs at the pool
// sizes of vdxrts.
// Usage: text_buffer_bench <megabytes>...   (run by text_buffer_bench.sh)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "text/cursor.h"
#include "text/line_count.h"
#include "text/text_buffer.h"
#include "text/text_file.h"
#include "text/window.h"
#include "console/run_state.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak resident set size in kB, from the kernel's process status.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void Generate(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 rng(7);
  const char* words[] = {"the", "colour", "of", "a", "wall", "is", "red",
                         "and\t", "paint", "text", "here", "blue"};
  std::string line;
  uint64_t written = 0;
  while (written < bytes) {
    line.clear();
    while (line.size() < 70) {
      line += words[rng() % std::size(words)];
      line += ' ';
    }
    line += rng() % 2 ? "\r\n" : "\n";
    if (written + line.size() > bytes) line.resize(bytes - written);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    written += line.size();
  }
}

bool Run(const std::filesystem::path& dir, uint64_t megabytes) {
  using namespace vdx;
  const uint64_t size = megabytes * 1000 * 1000;
  std::string source = (dir / ("text" + std::to_string(megabytes))).string();
  Generate(source, size);

  auto start = Clock::now();
  auto buffer = std::make_unique<TextBuffer>();
  buffer->kind = 'f';
  buffer->open_mode = 'w';
  buffer->name = source;
  buffer->swap_name = source;
  if (OpenText(*buffer) != kOk) return false;
  Window& w = g_windows.work;
  w = Window{};
  w.buffer = buffer.get();
  w.track_lines = buffer->text_flag;
  g_windows.search = 0;
  if (PlaceWindowCursor(w) != kOk) return false;

  // Scan as the run loop does: through the contiguous span, then on.
  uint64_t line_feeds = 0;
  for (;;) {
    for (uint16_t i = 0; i < w.ahead; ++i) line_feeds += w.pointer[i] == '\n';
    if (w.ahead == 0) break;
    (void)MoveCursor(w, w.ahead);
  }
  double scan = Seconds(start);
  bool lines_ok = static_cast<uint64_t>(CursorLine(w)) == line_feeds;

  // Long cursor moves keeping line and column, the word-at-a-time count
  // and its plain twin.
  double move[2] = {0, 0};
  for (int plain = 0; plain < 2; ++plain) {
    g_line_count.plain = plain == 1;
    w.position = 0;
    (void)SeekCursor(w);
    auto move_start = Clock::now();
    while (MoveCursor(w, 1 << 20) == kOk) {
    }
    move[plain] = Seconds(move_start);
    lines_ok = lines_ok && static_cast<uint64_t>(CursorLine(w)) == line_feeds;
  }
  ResetLineCount();

  auto edit_start = Clock::now();
  w.position = static_cast<int32_t>(size - 100);
  (void)SeekCursor(w);
  const uint8_t replacement[] = "REPLACED";
  if (ReplaceAtCursor(w, 4, replacement, 8) != kOk) return false;
  double edit = Seconds(edit_start);
  uint64_t edits = 1;

  // An edit in every block: the whole text is changed and paged out.
  auto pass_start = Clock::now();
  w.position = 0;
  (void)SeekCursor(w);
  for (;;) {
    if (w.ahead < 4 || ReplaceAtCursor(w, 4, replacement, 8) != kOk) break;
    ++edits;
    if (MoveCursor(w, 3000) != kOk) break;
  }
  double pass = Seconds(pass_start);
  const double swap_mb = static_cast<double>(buffer->swap_size) / 1e6;

  auto write_start = Clock::now();
  buffer->modified = 0;
  if (BeginWrite(*buffer) != kOk || WriteText(*buffer) != kOk) return false;
  ReleaseCursorPins(w);
  g_windows.search = -1;
  w = Window{};
  DropBufferBlocks(buffer.get());
  if (FinishText(*buffer) != kOk) return false;
  double write = Seconds(write_start);
  uint64_t written = std::filesystem::file_size(source);
  std::string output = BackupName(source, g_run.backup_extension);
  bool ok = lines_ok && buffer->io_error == kOk && written == size + 4 * edits;
  std::printf(
      "text_buffer %5llu MB: scan %6.2f s (%6.1f MB/s), move %6.2f s (plain count %6.2f s), "
      "seek+replace %6.3f s, "
      "edit pass %6.2f s (%llu edits, swap file %.1f MB), write %6.2f s, peak RSS %ld kB%s\n",
      static_cast<unsigned long long>(megabytes), scan, megabytes / scan, move[0], move[1], edit,
      pass,
      static_cast<unsigned long long>(edits), swap_mb, write, PeakResidentKb(),
      ok ? "" : "  FAILED");
  std::filesystem::remove(source);
  std::filesystem::remove(output);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {100, 1000};
  vdx::SetPoolSizes(vdx::kHostPoolSizes);
  auto base = std::filesystem::temp_directory_path() /
              ("vdx-text-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(base);
  bool ok = true;
  for (uint64_t mb : sizes) ok = Run(base, mb) && ok;
  std::filesystem::remove_all(base);
  return ok ? 0 : 1;
}
