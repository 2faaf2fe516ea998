// Random numbers for temporary names: the kernel's source, with a mixed
// clock, process id and counter as the last resort when neither getrandom
// nor /dev/urandom can be had (a chroot, an exhausted descriptor table).
#include "host/random_source.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cerrno>

namespace vdx {

namespace {

uint64_t g_test_state = 0;  // non-zero: the test sequence

uint64_t SplitMix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool SystemRandom(void* out, size_t size) {
#if defined(__linux__)
  ssize_t got;
  do {
    got = ::getrandom(out, size, GRND_NONBLOCK);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(size)) return true;
#endif
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::read(fd, out, size);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(size);
}

}  // namespace

uint32_t RandomNumber() {
  if (g_test_state != 0) return static_cast<uint32_t>(SplitMix(&g_test_state) >> 32);
  uint32_t number = 0;
  if (SystemRandom(&number, sizeof number)) return number;
  static uint64_t fallback = 0;
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  fallback ^= static_cast<uint64_t>(now.tv_nsec) ^
              (static_cast<uint64_t>(now.tv_sec) << 20) ^
              (static_cast<uint64_t>(::getpid()) << 40);
  return static_cast<uint32_t>(SplitMix(&fallback) >> 32);
}

void SetRandomSequenceForTests(uint64_t seed) { g_test_state = seed; }

}  // namespace vdx
