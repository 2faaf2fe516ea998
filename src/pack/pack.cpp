// vdxpack (stub).
#include "pack/pack.h"

namespace vdx {

int RunVdxpack(int, char**) { return 2; }

}  // namespace vdx
