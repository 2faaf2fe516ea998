// A writer that appends to one file from a thread of its own, so that the
// caller goes on scanning while the system copies the bytes into the page
// cache and starts their write-back. At most kWritesInFlight buffers wait
// at once; a submit beyond that waits for the oldest. A write that fails
// is told at the next submit and at the finish, with its error noted as
// the file calls note theirs. Each write passes the fault seam when it is
// submitted, on the caller's thread, so that a run's calls keep one order.
// Used by the text layer for a streamed output.
//
// The thread lives from the first submit to the finish (or the record's
// end) and touches nothing but the file's descriptor and its queue; the
// caller must not fork while it lives, nor use the descriptor otherwise.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_status.h"

namespace vdx {

inline constexpr size_t kWritesInFlight = 3;

struct WriteBehindJob {
  std::vector<uint8_t> data;
  // Write-back to start after the write (size 0: none).
  int64_t sync_from = 0;
  int64_t sync_size = 0;
};

struct WriteBehind {
  int fd = -1;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<WriteBehindJob> queue;         // submitted, oldest first
  std::vector<std::vector<uint8_t>> spare;  // written buffers, for reuse
  bool writing = false;                     // the thread holds a job
  bool stopping = false;
  bool failed = false;  // a write failed: later ones are dropped
  int error = 0;        // its errno
  // The seam failed a submitted write: nothing more is queued, the ones
  // before it are still written (caller's side only).
  int injected_error = 0;

  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();
};

// Queues data's bytes for the end of the file (fd), then write-back from
// sync_from for sync_size bytes (0: none); data is left empty with spare
// capacity. Starts the thread at the first call. kHostAccess, with nothing
// queued, once a write has failed (its error noted again at each call).
[[nodiscard]] Status SubmitWriteBehind(WriteBehind& w, int fd, std::vector<uint8_t>& data,
                                       int64_t sync_from, int64_t sync_size);

// Waits for every queued write and ends the thread: kHostAccess when one
// failed (its error noted). The writer can then be used again.
[[nodiscard]] Status FinishWriteBehind(WriteBehind& w);

// Whether the writer has a thread or a failure to tell at its finish.
bool WriteBehindActive(WriteBehind& w);

}  // namespace vdx
