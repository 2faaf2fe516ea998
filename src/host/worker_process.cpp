// Worker processes, their sockets and the spool files of a parallel run.
// Called by the exec layer's file workers. Uses fork, socketpair, poll, waitpid,
// prctl (Linux; elsewhere a worker notices the parent's end by its socket).
#include "host/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "host/process.h"

namespace vdx {
namespace {

// To a socket with MSG_NOSIGNAL, so that writing to a worker that has died
// is an error and not a SIGPIPE that would end the run.
bool WriteAll(int fd, const char* data, size_t size, bool socket) {
  while (size > 0) {
    ssize_t n = socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
    // An interrupted call has written nothing, so the same range is tried again; a short write
    // moves data and size past the bytes taken.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sends the parts in one call where the socket takes them (the control
// data, if any, rides with the first byte), the rest as it goes.
bool SendParts(int fd, std::initializer_list<std::string_view> parts, msghdr* message) {
  iovec pieces[4];
  size_t count = 0;
  for (std::string_view part : parts) {
    if (count == std::size(pieces)) break;  // the rest goes out below
    pieces[count++] = iovec{const_cast<char*>(part.data()), part.size()};
  }
  message->msg_iov = pieces;
  message->msg_iovlen = count;
  ssize_t n;
  do {
    n = ::sendmsg(fd, message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  size_t sent = static_cast<size_t>(n);
  // sent is used up part by part: with parts of 1, 4 and 10 bytes and 7 sent, the first two are
  // skipped, leaving 2, and the third goes on from its byte 2 with the last 8. WriteAll carries no
  // control data, so descriptors are not passed twice.
  for (std::string_view part : parts) {
    if (sent >= part.size()) {
      sent -= part.size();
      continue;
    }
    if (!WriteAll(fd, part.data() + sent, part.size() - sent, true)) return false;
    sent = 0;
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is the end of the stream, so input cut off before size bytes is a failure,
    // with data partly filled.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

int ForkWorker(WorkerProcess* worker) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  const pid_t parent = ::getpid();
  // Signals stay blocked until the worker is registered, so a signal now
  // reaches both processes or is handled once the parent knows the worker.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    return -1;
  }
  if (pid == 0) {
    ForgetWorkerProcesses();
#if defined(__linux__)
    // SIGTERM, not SIGKILL: the worker's handler removes its temporary files.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    // The death signal covers only a parent that ends after prctl. If it ended between fork and
    // prctl, the worker already has another parent, and getppid differs from the pid taken before
    // the fork.
    if (::getppid() != parent) ::_exit(128 + SIGTERM);  // the parent is already gone
    ::close(ends[0]);
    worker->pid = 0;
    worker->fd = ends[1];
    return 0;
  }
  (void)RegisterWorkerProcess(pid);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(ends[1]);
  worker->pid = pid;
  worker->fd = ends[0];
  return 1;
}

bool WriteFrame(int fd, const std::string& bytes) {
  if (bytes.size() > 0xFFFFFFFFu) return false;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  char head[4];
  // The length travels in the machine's own byte order, which both ends share because the worker
  // is a fork of the parent.
  std::memcpy(head, &size, 4);
  msghdr message{};
  return SendParts(fd, {std::string_view(head, 4), bytes}, &message);
}

void AppendFrame(std::string& out, std::string_view bytes) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  char head[4];
  std::memcpy(head, &size, 4);
  out.append(head, 4);
  out.append(bytes);
}

bool WriteFrames(int fd, const std::string& frames) {
  msghdr message{};
  return SendParts(fd, {frames}, &message);
}

bool ReadFrame(int fd, std::string* bytes) {
  char head[4];
  if (!ReadAll(fd, head, 4)) return false;
  uint32_t size = 0;
  std::memcpy(&size, head, 4);
  bytes->resize(size);
  return ReadAll(fd, bytes->data(), size);
}

// The stream is one count byte, the 4-byte length, then the bytes, so it must be read by
// ReadFrameWithDescriptors; ReadFrame would take the count for part of the length. The sender's
// own descriptors stay open.
bool WriteFrameWithDescriptors(int fd, const std::string& bytes,
                               const std::vector<int>& descriptors) {
  if (bytes.size() > 0xFFFFFFFFu || descriptors.size() > kMaxFrameDescriptors) return false;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  char head[4];
  std::memcpy(head, &size, 4);
  // The descriptors go with a byte ahead of the length that counts them.
  char count = static_cast<char>(descriptors.size());
  msghdr message{};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameDescriptors)] = {};
  if (!descriptors.empty()) {
    const size_t data = sizeof(int) * descriptors.size();
    message.msg_control = control;
    // This size includes the padding after the data, while cmsg_len counts header and data only;
    // the receiver works out the number of descriptors from cmsg_len.
    message.msg_controllen = CMSG_SPACE(data);
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(data);
    std::memcpy(CMSG_DATA(c), descriptors.data(), data);
  }
  return SendParts(fd, {std::string_view(&count, 1), std::string_view(head, 4), bytes}, &message);
}

bool ReadFrameWithDescriptors(int fd, std::string* bytes, std::vector<int>* descriptors) {
  descriptors->clear();
  char count = 0;
  // Only one byte is asked for, so that recvmsg takes the count with its control data and leaves
  // the length for ReadFrame.
  iovec part{&count, 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameDescriptors)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n != 1) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t got = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const size_t at = descriptors->size();
    descriptors->resize(at + got);
    std::memcpy(descriptors->data() + at, CMSG_DATA(c), got * sizeof(int));
  }
  // The received descriptors are already open in this process, so they must be closed on a wrong
  // count or a failed frame, or they would leak. On success they belong to the caller.
  if (static_cast<size_t>(count) != descriptors->size() || !ReadFrame(fd, bytes)) {
    for (int d : *descriptors) ::close(d);
    descriptors->clear();
    return false;
  }
  return true;
}

// The size of the frame at the front of what is buffered, if it is whole.
static bool WholeFrameBuffered(const FrameReader& reader, uint32_t* size) {
  const size_t held = reader.buffer.size() - reader.taken;
  if (held < 4) return false;
  std::memcpy(size, reader.buffer.data() + reader.taken, 4);
  return held - 4 >= *size;
}

// Frames are handed out from an offset, and the bytes handed out dropped
// only when they are most of the buffer, so many small frames read at once
// cost no copying of what follows them.
static bool TakeBufferedFrame(FrameReader& reader, std::string* frame) {
  uint32_t size = 0;
  if (!WholeFrameBuffered(reader, &size)) return false;
  frame->assign(reader.buffer, reader.taken + 4, size);
  reader.taken += 4 + size;
  if (reader.taken == reader.buffer.size()) {
    reader.buffer.clear();
    reader.taken = 0;
  }
  return true;
}

bool ReadNextFrame(int fd, FrameReader& reader, std::string* frame) {
  char chunk[65536];
  while (!TakeBufferedFrame(reader, frame)) {
    if (reader.taken > reader.buffer.size() / 2) {
      reader.buffer.erase(0, reader.taken);
      reader.taken = 0;
    }
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reader.buffer.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

bool ReadWaitingBytes(int fd, FrameReader& reader) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    if (reader.taken > reader.buffer.size() / 2) {
      reader.buffer.erase(0, reader.taken);
      reader.taken = 0;
    }
    reader.buffer.append(chunk, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof chunk) return true;
  }
}

bool FrameBuffered(const FrameReader& reader) {
  uint32_t size = 0;
  return WholeFrameBuffered(reader, &size);
}

// poll sees only what is still in the sockets, not frames a FrameReader has already taken, so
// FrameBuffered has to be asked before waiting here. Hang-ups and errors count as ready too, and
// of several ready entries the lowest index is returned.
int WaitReadable(const std::vector<int>& fds) {
  std::vector<pollfd> polls(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) polls[i] = pollfd{fds[i], POLLIN, 0};
  for (;;) {
    int n = ::poll(polls.data(), polls.size(), -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    for (size_t i = 0; i < polls.size(); ++i)
      if (polls[i].revents != 0) return static_cast<int>(i);
  }
}

int EndWorker(WorkerProcess& worker, bool kill_first) {
  CloseQuietly(worker.fd);
  // kill and waitpid read 0 and negative pids as groups of processes, so such values must stop
  // here. That covers the worker's own copy (pid 0) and a second call, which finds -1.
  if (worker.pid <= 0) return 0;
  if (kill_first) ::kill(worker.pid, SIGKILL);
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(worker.pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  UnregisterWorkerProcess(worker.pid);
  worker.pid = -1;
  if (got < 0) return -1;
  // A worker ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CloseWorkerSocket(WorkerProcess& worker) { CloseQuietly(worker.fd); }

void ExitWorker(int status) { ::_exit(status); }

uint32_t* MapSharedWords(size_t count) {
  if (count == 0) return nullptr;
  void* at = ::mmap(nullptr, count * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return at == MAP_FAILED ? nullptr : static_cast<uint32_t*>(at);
}

void UnmapSharedWords(uint32_t* words, size_t count) {
  if (words != nullptr) (void)::munmap(words, count * sizeof(uint32_t));
}

int UsableCoreCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can be smaller than the machine, say 4 cores of 16. The online count is the
  // fallback, and a failing sysconf (-1) becomes 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int CreateSpoolFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  std::string path = base + "/vdxrts-spool-XXXXXX";
  // mkostemp writes the chosen name over the X's in path, and the unlink below needs that name.
  // The file itself lives until its last descriptor is closed.
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  return fd;
}

bool WriteSpool(int fd, const std::string& bytes) {
  // The seek makes this an append wherever the offset was left.
  return ::lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, bytes.data(), bytes.size(), false);
}

bool ReadSpool(int fd, std::string* bytes) {
  // Seeking to the end yields the size; the second seek goes back so that the read covers the
  // whole file.
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  return ReadAll(fd, bytes->data(), bytes->size());
}

void CloseSpool(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace vdx
