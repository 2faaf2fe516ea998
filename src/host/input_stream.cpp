// Whole inputs read once: program and parameter files that may be FIFOs or
// pipes, standard input, and the copies of a filter run. Each read goes
// through the fault seam as the file services' reads do.
#include "host/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/fault_injection.h"

namespace vdx {
namespace {

constexpr size_t kPiece = 64 * 1024;

ssize_t ReadSome(int fd, void* buffer, size_t size) {
  if (HostCallFails(HostCall::kRead)) return -1;
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Reads fd to its end (a read of 0 bytes, not a short one: a pipe gives
// what its writer has written so far).
Status ReadToEnd(int fd, size_t max_size, std::string* contents) {
  char piece[8192];
  for (;;) {
    ssize_t got = ReadSome(fd, piece, sizeof piece);
    if (got < 0) return kHostAccess;
    if (got == 0) return kHostOk;
    if (contents->size() + static_cast<size_t>(got) > max_size) return kHostFileSize;
    contents->append(piece, static_cast<size_t>(got));
  }
}

}  // namespace

Status ReadWholeInput(std::string_view path, size_t max_size, std::string* contents) {
  contents->clear();
  std::string host;
  if (MapHostPath(path, &host) != kHostOk) return kHostFileNotFound;
  if (HostCallFails(HostCall::kOpen)) return kHostAccess;
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if
  // none comes.
  FileHandle file(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.IsOpen()) return errno == ENOENT || errno == ENOTDIR ? kHostFileNotFound : kHostAccess;
  struct stat st;
  if (HostCallFails(HostCall::kStat) || ::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) return kHostAccess;
  if (S_ISFIFO(st.st_mode)) {
    // A FIFO without a writer reads as its end at once; one with a writer
    // answers EAGAIN until data comes, and is then read waiting.
    char first[8192];
    ssize_t got = ReadSome(file.fd, first, sizeof first);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return kHostAccess;
    if (got == 0) return CloseFile(file);
    if (got > 0) {
      if (static_cast<size_t>(got) > max_size) return kHostFileSize;
      contents->append(first, static_cast<size_t>(got));
    }
  }
  int flags = ::fcntl(file.fd, F_GETFL);
  if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return kHostAccess;
  Status s = ReadToEnd(file.fd, max_size, contents);
  if (s != kHostOk) return s;
  return CloseFile(file);
}

Status ReadStandardInput(size_t max_size, std::string* contents) {
  contents->clear();
  return ReadToEnd(STDIN_FILENO, max_size, contents);
}

Status CopyDescriptor(int from, int to) {
  std::string piece(kPiece, '\0');
  for (;;) {
    ssize_t got = ReadSome(from, piece.data(), piece.size());
    if (got < 0) return kHostAccess;
    if (got == 0) return kHostOk;
    if (WriteDescriptor(to, piece.data(), static_cast<size_t>(got)) != kHostOk) return kHostAccess;
  }
}

}  // namespace vdx
