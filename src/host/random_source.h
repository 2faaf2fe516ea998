// Unpredictable numbers for the names of temporary and swap files, from the
// system's random source (getrandom, else /dev/urandom), so that no other
// user can plant files under the names a run will try. Used by the
// temporary names of the text layer.
#pragma once

#include <cstdint>

namespace vdx {

uint32_t RandomNumber();

// Tests: a fixed, repeatable sequence from seed (0: the system's source
// again), so a test can take the names a run will try.
void SetRandomSequenceForTests(uint64_t seed);

}  // namespace vdx
