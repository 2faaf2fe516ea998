// The view prompt of the match and replace dialogs.
#include "exec/view_dialog.h"

namespace vdx {

uint16_t ViewDialog() { return kViewEscape; }

}  // namespace vdx
