// The writer thread of a streamed output: see write_behind.h.
#include "host/write_behind.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/fault_injection.h"
#include "host/stat_fields.h"

namespace vdx {

namespace {

// One job's write and write-back start, on the writer's thread; the errno
// of a failed write, 0 when it was written.
int WriteJob(int fd, const WriteBehindJob& job) {
  const uint8_t* p = job.data.data();
  size_t size = job.data.size();
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<size_t>(n);
  }
#ifdef __linux__
  // Only a hint: the bytes reach the disk while the scan goes on.
  if (job.sync_size > 0)
    (void)::sync_file_range(fd, static_cast<off64_t>(job.sync_from),
                            static_cast<off64_t>(job.sync_size), SYNC_FILE_RANGE_WRITE);
#endif
  return 0;
}

void RunWriter(WriteBehind* w) {
  std::unique_lock<std::mutex> lock(w->mutex);
  for (;;) {
    w->changed.wait(lock, [w] { return w->stopping || !w->queue.empty(); });
    if (w->queue.empty()) return;  // stopping, everything written
    WriteBehindJob job = std::move(w->queue.front());
    w->queue.pop_front();
    const bool drop = w->failed;
    w->writing = true;
    lock.unlock();
    const int error = drop ? 0 : WriteJob(w->fd, job);
    lock.lock();
    w->writing = false;
    if (error != 0 && !w->failed) {
      w->failed = true;
      w->error = error;
    }
    job.data.clear();
    w->spare.push_back(std::move(job.data));
    w->changed.notify_all();
  }
}

// The failure, noted for the report as a failed file call notes its own.
Status TellFailure(WriteBehind& w) {
  NoteHostError(w.failed ? w.error : w.injected_error);
  return kHostAccess;
}

}  // namespace

WriteBehind::~WriteBehind() { (void)FinishWriteBehind(*this); }

Status SubmitWriteBehind(WriteBehind& w, int fd, std::vector<uint8_t>& data, int64_t sync_from,
                         int64_t sync_size) {
  if (w.injected_error != 0) return TellFailure(w);
  std::unique_lock<std::mutex> lock(w.mutex);
  if (w.failed) return TellFailure(w);
  lock.unlock();
  WriteBehindJob job;
  job.sync_from = sync_from;
  job.sync_size = sync_size;
  // The seam counts the write here, in the order of the caller's calls; a
  // write it fails is told later, as one the thread found failed would be.
  if (HostCallFails(HostCall::kWrite)) {
    w.injected_error = errno != 0 ? errno : EIO;
    return kHostOk;
  }
  lock.lock();
  if (!w.thread.joinable()) {
    w.fd = fd;
    w.stopping = false;
    // The thread takes no signal: the handlers run on the scan's thread,
    // as in a process without it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    (void)::pthread_sigmask(SIG_BLOCK, &all, &before);
    bool started = true;
    try {
      w.thread = std::thread(RunWriter, &w);
    } catch (const std::system_error&) {
      started = false;
    }
    (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
      // No thread to be had: this write is done here, as a plain one.
      lock.unlock();
      job.data.swap(data);
      const int error = WriteJob(fd, job);
      job.data.clear();
      data.swap(job.data);
      if (error == 0) return kHostOk;
      lock.lock();
      w.failed = true;
      w.error = error;
      return TellFailure(w);
    }
  }
  w.changed.wait(lock, [&w] { return w.queue.size() + (w.writing ? 1 : 0) < kWritesInFlight; });
  if (w.failed) return TellFailure(w);
  job.data.swap(data);
  w.queue.push_back(std::move(job));
  if (!w.spare.empty()) {
    data.swap(w.spare.back());
    w.spare.pop_back();
  }
  w.changed.notify_all();
  return kHostOk;
}

bool WriteBehindActive(WriteBehind& w) {
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.thread.joinable() || w.failed || w.injected_error != 0;
}

Status FinishWriteBehind(WriteBehind& w) {
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.stopping = true;
    w.changed.notify_all();
  }
  if (w.thread.joinable()) w.thread.join();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.stopping = false;
  w.fd = -1;
  const int error = w.failed ? w.error : w.injected_error;
  w.failed = false;
  w.error = 0;
  w.injected_error = 0;
  if (error == 0) return kHostOk;
  NoteHostError(error);
  return kHostAccess;
}

}  // namespace vdx
