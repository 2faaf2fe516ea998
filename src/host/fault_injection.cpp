// The host's fault seam: per-kind and overall call counters and the
// failure decision. Used by file_system.cpp when a test has turned it on.
#include "host/fault_injection.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <iterator>
#include <new>

namespace vdx {

// Decides, call by call, whether a host system call is to fail. CountHostCall raises the counters,
// then compares the call's numbers with the settings in g_host_faults. Between ShareHostFaults and
// StopSharingHostFaults the numbers come from g_shared, a mapping that forked children inherit;
// the settings stay in each process's own copy, so they have to be in place before the fork.
HostFaults g_host_faults;

namespace {

constexpr const char* kCallNames[] = {
    "open", "create", "read",   "write",  "pread",  "pwrite", "fsync",
    "close", "link",  "rename", "unlink", "fchmod", "fchown", "stat",
    "readlink", "lock",
};
// Checks the count only: two names swapped against the HostCall order would still compile.
static_assert(std::size(kCallNames) == kHostCallKinds);

constexpr size_t kSharedTraceLength = 65536;

struct SharedCounts {
  std::atomic<uint32_t> calls[kHostCallKinds];
  std::atomic<uint32_t> all_calls;
  std::atomic<uint32_t> injected;
  // Runs on past the capacity of trace, so readers have to clamp it.
  std::atomic<uint32_t> traced;
  SharedHostCall trace[kSharedTraceLength];
};
// An atomic built on a lock would keep that lock in each process's own memory and not work across
// the fork.
static_assert(std::atomic<uint32_t>::is_always_lock_free);

SharedCounts* g_shared = nullptr;

}  // namespace

bool ShareHostFaults() {
  if (g_shared != nullptr) return true;
  void* memory = ::mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  g_shared = new (memory) SharedCounts();
  // Seeding with the counts so far lets the numbering go on: after 3 reads, the next shared read
  // is number 4.
  for (size_t k = 0; k < kHostCallKinds; ++k) g_shared->calls[k] = g_host_faults.calls[k];
  g_shared->all_calls = g_host_faults.all_calls;
  g_shared->injected = g_host_faults.injected;
  return true;
}

void StopSharingHostFaults() {
  if (g_shared == nullptr) return;
  for (size_t k = 0; k < kHostCallKinds; ++k) g_host_faults.calls[k] = g_shared->calls[k];
  g_host_faults.all_calls = g_shared->all_calls;
  g_host_faults.injected = g_shared->injected;
  ::munmap(g_shared, sizeof(SharedCounts));
  g_shared = nullptr;
}

std::vector<SharedHostCall> SharedHostTrace() {
  std::vector<SharedHostCall> out;
  if (g_shared == nullptr) return out;
  const size_t n = std::min<size_t>(g_shared->traced, kSharedTraceLength);
  out.assign(g_shared->trace, g_shared->trace + n);
  return out;
}

const char* HostCallName(HostCall call) {
  size_t i = static_cast<size_t>(call);
  return i < kHostCallKinds ? kCallNames[i] : "?";
}

void ResetHostFaults() { g_host_faults = HostFaults{}; }

bool CountHostCall(HostCall call) {
  HostFaults& f = g_host_faults;
  size_t kind = static_cast<size_t>(call);
  uint32_t nth = ++f.calls[kind];
  uint32_t any = ++f.all_calls;
  if (g_shared != nullptr) {
    // fetch_add gives the value before the addition, hence + 1. Processes calling at once get
    // different numbers, so a single fail_at number hits one of them.
    nth = g_shared->calls[kind].fetch_add(1) + 1;
    any = g_shared->all_calls.fetch_add(1) + 1;
    if (f.record_trace) {
      const uint32_t slot = g_shared->traced.fetch_add(1);
      if (slot < kSharedTraceLength)
        g_shared->trace[slot] = SharedHostCall{static_cast<int32_t>(::getpid()), call};
    }
  } else if (f.record_trace) {
    f.trace.push_back(call);
  }
  if (f.pause != nullptr && call == f.pause_call && nth == f.pause_at) f.pause();
  // With fail_at 3, call 3 fails and call 4 succeeds; keep_failing makes 4 and later ones fail
  // too.
  bool fail = (f.fail_at[kind] != 0 &&
               (nth == f.fail_at[kind] || (f.keep_failing && nth > f.fail_at[kind]))) ||
              (f.fail_any_at != 0 &&
               (any == f.fail_any_at || (f.keep_failing && any > f.fail_any_at)));
  if (!fail) return false;
  ++f.injected;
  if (g_shared != nullptr) g_shared->injected.fetch_add(1);
  f.last_failed = call;
  if (f.error != 0) {
    errno = f.error;
  } else {
    errno = (call == HostCall::kWrite || call == HostCall::kPwrite) ? ENOSPC : EIO;
  }
  return true;
}

}  // namespace vdx
