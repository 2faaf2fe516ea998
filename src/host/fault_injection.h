// Test seam of the host file services: counts the system calls that
// file_system.cpp makes, by kind and in total, and makes a chosen one fail
// as the system would (nothing done, errno set). Off unless a test turns it
// on; then each call costs one test of a flag. Set by tests of every layer;
// read by the host's file services only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdx {

// The kinds of call that can be failed.
enum class HostCall : uint8_t {
  kOpen,     // open of an existing file (reading, update)
  kCreate,   // creation of a new or truncated file
  kRead,
  kWrite,
  kPread,
  kPwrite,
  kFsync,
  kClose,    // explicit closes (CloseFile); the descriptor is gone either way
  kLink,
  kRename,
  kUnlink,
  kFchmod,
  kFchown,
  kStat,     // stat, lstat, fstat, fstatat
  kReadLink, // readlinkat
  kLock,     // flock of a file being written back
  kCount
};
inline constexpr size_t kHostCallKinds = static_cast<size_t>(HostCall::kCount);

// Names for test messages ("pwrite"), in HostCall order.
const char* HostCallName(HostCall call);

struct HostFaults {
  bool active = false;  // off: nothing is counted and nothing fails
  std::array<uint32_t, kHostCallKinds> calls{};  // calls seen, per kind
  uint32_t all_calls = 0;                        // calls seen, any kind
  // Fail the n-th call of a kind, counted from 1 (0: never) ...
  std::array<uint32_t, kHostCallKinds> fail_at{};
  // ... or the n-th call of any kind.
  uint32_t fail_any_at = 0;
  // Keep failing after the first injected failure: every later call of that
  // kind (or, with fail_any_at, of any kind), as a full or dead disk does.
  bool keep_failing = false;
  int error = 0;  // errno of a failure; 0: ENOSPC for writes, EIO otherwise
  uint32_t injected = 0;                   // failures injected so far
  HostCall last_failed = HostCall::kCount; // kind of the last one
  // Every call in order, when asked for (the order of a run's calls).
  bool record_trace = false;
  std::vector<HostCall> trace;
  // Called before the pause_at-th call of kind pause_call (0: never), with
  // the seam on: a test acts there (renames a directory, starts a second
  // run) at exactly that moment of the run, instead of sleeping.
  HostCall pause_call = HostCall::kCount;
  uint32_t pause_at = 0;
  void (*pause)() = nullptr;
};
extern HostFaults g_host_faults;

void ResetHostFaults();

// One call as the shared trace keeps it: the process that made it.
struct SharedHostCall {
  int32_t process = 0;
  HostCall call = HostCall::kCount;
};

// Makes the counters (per kind and overall), the failures injected and the
// trace one set for this process and every process it forks from now on,
// as a parallel run's workers: the n-th call of the whole run fails,
// whichever process makes it. The trace keeps up to 65,536 calls. False
// when the shared memory cannot be had. StopSharingHostFaults copies the
// counts back into g_host_faults and ends the sharing.
bool ShareHostFaults();
void StopSharingHostFaults();
// The shared trace so far, in the order the calls were counted.
std::vector<SharedHostCall> SharedHostTrace();

// Counts the call; true (errno set) when it is to fail.
bool CountHostCall(HostCall call);
inline bool HostCallFails(HostCall call) {
  return g_host_faults.active && CountHostCall(call);
}

}  // namespace vdx
