// A program whose own static initialiser asks for more memory than there is,
// linked with the host layer: the host's new-handler is in place before any
// such initialiser, so the program ends with "memory request error" and
// status 3 instead of aborting. Run by the process tests.
#include <cstddef>

#include "host/process.h"

namespace {

volatile std::size_t g_too_much = std::size_t{1} << 62;
char* volatile g_kept = nullptr;  // keeps the request from being optimised away

struct Greedy {
  Greedy() { g_kept = new char[g_too_much]; }
};
Greedy g_greedy;

}  // namespace

int main() {
  vdx::InstallMemoryHandler();  // links the host's process services
  return 0;
}
