// The keyboard back ends: keys as the PC gave them (a byte, or 0 followed
// by a scan code for an extended key), a key-waiting poll, end of input and
// the Insert toggle. Back ends: raw terminal, pipe or file, and an
// in-memory queue for tests. Used by console/console.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vdx {

inline constexpr int kEndOfInput = -1;  // no key will ever come

// Scan codes of the extended keys the terminal back end produces.
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanDelete = 0x53;
inline constexpr uint8_t kScanUnknown = 0x00;  // ignored by the readers

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for a key: 0 to 255, or kEndOfInput. An extended key is 0 here
  // and its scan code on the next call.
  virtual int ReadKey() = 0;
  virtual bool KeyWaiting() = 0;
  // The Insert toggle, where the PC kept its shift flag bit 7: on means
  // the line editor overwrites.
  virtual bool InsertToggle() const { return insert_toggle_; }
  void SetInsertToggle(bool on) { insert_toggle_ = on; }
  // Puts the terminal in its normal mode (for a shell command) and back.
  virtual void Suspend() {}
  virtual void Resume() {}

 protected:
  bool insert_toggle_ = false;
};

// Raw-mode terminal on fd; restores the terminal mode when destroyed and on
// every exit path (see host/terminal_mode.h).
std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd);
// A byte per key, no escape decoding, never a key waiting (a script may
// send an extended key as a 0 byte and its scan code).
std::unique_ptr<Keyboard> MakeStreamKeyboard(int fd);

// Keys queued as a string for tests ("\0\x52" is Insert and toggles the
// state, as on the terminal). End of input after the last key.
// SetKeysWaiting decides what KeyWaiting answers while keys are queued.
class MemoryKeyboard : public Keyboard {
 public:
  explicit MemoryKeyboard(std::string_view keys = {}) : keys_(keys) {}
  int ReadKey() override;
  bool KeyWaiting() override { return report_waiting_ && pos_ < keys_.size(); }
  void AddKeys(std::string_view keys) { keys_.append(keys); }
  void SetKeysWaiting(bool on) { report_waiting_ = on; }
  size_t KeysLeft() const { return keys_.size() - pos_; }
  int reads = 0;  // calls of ReadKey, end-of-input reads included

 private:
  std::string keys_;
  size_t pos_ = 0;
  bool report_waiting_ = false;
  bool after_zero_ = false;
};

}  // namespace vdx
