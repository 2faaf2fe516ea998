// The host's fault seam: per-kind and overall call counters and the
// failure decision. Used by file_system.cpp when a test has turned it on.
#include "host/fault_injection.h"

#include <cerrno>
#include <iterator>

namespace vdx {

HostFaults g_host_faults;

namespace {

constexpr const char* kCallNames[] = {
    "open", "create", "read",   "write",  "pread",  "pwrite", "fsync",
    "close", "link",  "rename", "unlink", "fchmod", "fchown", "stat",
    "readlink", "lock",
};
static_assert(std::size(kCallNames) == kHostCallKinds);

}  // namespace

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
  if (f.record_trace) f.trace.push_back(call);
  if (f.pause != nullptr && call == f.pause_call && nth == f.pause_at) f.pause();
  bool fail = (f.fail_at[kind] != 0 &&
               (nth == f.fail_at[kind] || (f.keep_failing && nth > f.fail_at[kind]))) ||
              (f.fail_any_at != 0 &&
               (any == f.fail_any_at || (f.keep_failing && any > f.fail_any_at)));
  if (!fail) return false;
  ++f.injected;
  f.last_failed = call;
  if (f.error != 0) {
    errno = f.error;
  } else {
    errno = (call == HostCall::kWrite || call == HostCall::kPwrite) ? ENOSPC : EIO;
  }
  return true;
}

}  // namespace vdx
