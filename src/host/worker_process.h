// Worker processes of a parallel run: forked after the program is compiled,
// each with a socket to the parent for work one way and reports the other,
// dying with the parent. Frames are a 4-byte length and the bytes.
// Used by the exec layer's file workers; uses fork, sockets, poll, prctl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_status.h"

namespace vdx {

struct WorkerProcess {
  int pid = -1;
  int fd = -1;  // the socket: work goes to the worker, reports come back
};

// In the parent: *worker describes the new worker and the result is 1. In
// the worker: its end of the socket is in *worker (pid 0) and the result
// is 0. -1 when no worker could be made. The worker ends with a signal
// when the parent ends, however the parent ends.
int ForkWorker(WorkerProcess* worker);

// One frame; false on a closed or failing socket.
bool WriteFrame(int fd, const std::string& bytes);
bool ReadFrame(int fd, std::string* bytes);
// Frames gathered to go out in one call: AppendFrame adds one to out and
// WriteFrames sends them all; the reader takes them one by one.
void AppendFrame(std::string& out, std::string_view bytes);
bool WriteFrames(int fd, const std::string& frames);

// A frame with open descriptors riding along (held directories): the
// receiver gets its own descriptors of the same open directories, so it
// acts where the sender found each file and not wherever a path leads by
// then. At most kMaxFrameDescriptors.
inline constexpr size_t kMaxFrameDescriptors = 32;
bool WriteFrameWithDescriptors(int fd, const std::string& bytes,
                               const std::vector<int>& descriptors);
bool ReadFrameWithDescriptors(int fd, std::string* bytes, std::vector<int>* descriptors);

// Frames read ahead from a socket that may carry several at once (a
// worker's reports): ReadNextFrame reads as much as has come and hands out
// one frame; FrameBuffered tells whether a whole one is waiting already.
struct FrameReader {
  std::string buffer;
  size_t taken = 0;  // bytes at the front of buffer already handed out
};
bool ReadNextFrame(int fd, FrameReader& reader, std::string* frame);
bool FrameBuffered(const FrameReader& reader);
// Reads what has come on fd without waiting; false when it is closed or
// failing (the next ReadNextFrame tells).
bool ReadWaitingBytes(int fd, FrameReader& reader);

// Waits until one of fds can be read (or was closed); its index, or -1.
int WaitReadable(const std::vector<int>& fds);

// Closes the parent's end and waits for the worker; its exit status, or
// 128 + the signal that ended it. kill_first ends it first (SIGKILL).
int EndWorker(WorkerProcess& worker, bool kill_first);

// Closes the parent's end only: the worker sees its work end and exits,
// so several can end at once before EndWorker waits for each.
void CloseWorkerSocket(WorkerProcess& worker);
// Ends a worker process from inside (no exit handlers or destructors).
[[noreturn]] void ExitWorker(int status);

// Words shared by this process and every worker forked after they are
// made, zeroed, which outlive a worker that dies (what it had begun); null
// when none can be made. Unmapped by the process that made them.
uint32_t* MapSharedWords(size_t count);
void UnmapSharedWords(uint32_t* words, size_t count);
// The cores this process may run on (at least 1).
int UsableCoreCount();

// A file in $TMPDIR (else /tmp), already unlinked, for bytes that are too
// many to hold in memory; -1 when none can be made.
int CreateSpoolFile();
// Appends to / reads back a whole spool file.
bool WriteSpool(int fd, const std::string& bytes);
bool ReadSpool(int fd, std::string* bytes);
void CloseSpool(int fd);

}  // namespace vdx
