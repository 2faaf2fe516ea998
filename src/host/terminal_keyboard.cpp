// The terminal keyboard: raw input (host/terminal_mode), escape sequences
// decoded into the PC's extended keys (0 then the scan code), Backspace
// as 8, the Insert key toggling the insert/overwrite state. Chosen by
// console start-up when standard input is a terminal.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "host/keyboard.h"
#include "host/terminal_mode.h"

namespace vdx {

namespace {

// A lone Escape is told from the start of a sequence by this wait.
constexpr int kEscapeWaitMs = 50;

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int fd) : fd_(fd), raw_(fd) {}

  int ReadKey() override {
    if (!pending_.empty()) {
      int key = pending_.front();
      pending_.pop_front();
      return key;
    }
    int b = ReadByte(-1);
    if (b < 0) return kEndOfInput;
    if (b == 0) return Extended(kScanUnknown);  // Ctrl-@: not a key prefix
    if (b == 127) return 8;
    if (b != 27) return b;
    int next = ReadByte(kEscapeWaitMs);
    if (next < 0) return 27;
    if (next != '[' && next != 'O') {
      pending_.push_back(next == 127 ? 8 : next);  // Alt+key: Escape, key
      return 27;
    }
    return Extended(DecodeSequence());
  }

  bool KeyWaiting() override {
    if (!pending_.empty() || TerminalInputKept()) return true;
    struct pollfd p = {fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }

  void Suspend() override { SuspendRawMode(); }
  void Resume() override { ResumeRawMode(); }

 private:
  // A byte, or -1 at end of input (or when wait_ms passes without one).
  int ReadByte(int wait_ms) {
    int kept = TakeTerminalInput();
    if (kept >= 0) return kept;
    if (ended_) return -1;
    for (;;) {
      if (wait_ms >= 0) {
        struct pollfd p = {fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
      }
      unsigned char c;
      ssize_t n = ::read(fd_, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      if (wait_ms < 0) ended_ = true;  // hang-up or closed terminal
      return -1;
    }
  }

  int Extended(uint8_t scan) {
    if (scan == kScanInsert) insert_toggle_ = !insert_toggle_;
    pending_.push_back(scan);
    return 0;
  }

  // sequence -> ESC ('[' | 'O') {parameter byte} final ; final in 0x40..0x7E
  // Called after the introducer; the final letter or the number before
  // '~' names the key.
  uint8_t DecodeSequence() {
    std::string params;
    int final_byte = -1;
    for (int i = 0; i < 16; ++i) {
      int c = ReadByte(kEscapeWaitMs);
      if (c < 0) break;
      if (c >= 0x40 && c <= 0x7E) {
        final_byte = c;
        break;
      }
      params.push_back(static_cast<char>(c));
    }
    switch (final_byte) {
      case 'A': return 0x48;  // Up
      case 'B': return 0x50;  // Down
      case 'C': return kScanRight;
      case 'D': return kScanLeft;
      case 'H': return kScanHome;
      case 'F': return kScanEnd;
      case '~': break;
      default: return kScanUnknown;
    }
    int number = 0;
    for (char c : params) {
      if (c < '0' || c > '9') break;
      number = number * 10 + (c - '0');
    }
    switch (number) {
      case 1: case 7: return kScanHome;
      case 2: return kScanInsert;
      case 3: return kScanDelete;
      case 4: case 8: return kScanEnd;
      case 5: return 0x49;  // Page Up
      case 6: return 0x51;  // Page Down
      default: return kScanUnknown;
    }
  }

  int fd_;
  RawModeOwner raw_;
  std::deque<int> pending_;
  bool ended_ = false;
};

// Pipe or file: a byte per key, no decoding, never a key waiting (so
// scripted answers are not taken for type-ahead).
class StreamKeyboard : public Keyboard {
 public:
  explicit StreamKeyboard(int fd) : fd_(fd) {}
  int ReadKey() override {
    if (ended_) return kEndOfInput;
    for (;;) {
      unsigned char c;
      ssize_t n = ::read(fd_, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      ended_ = true;
      return kEndOfInput;
    }
  }
  bool KeyWaiting() override { return false; }

 private:
  int fd_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd) {
  return std::make_unique<TerminalKeyboard>(fd);
}

std::unique_ptr<Keyboard> MakeStreamKeyboard(int fd) {
  return std::make_unique<StreamKeyboard>(fd);
}

int MemoryKeyboard::ReadKey() {
  ++reads;
  if (pos_ >= keys_.size()) return kEndOfInput;
  int key = static_cast<unsigned char>(keys_[pos_++]);
  if (after_zero_ && key == kScanInsert) insert_toggle_ = !insert_toggle_;
  after_zero_ = !after_zero_ && key == 0;
  return key;
}

}  // namespace vdx
