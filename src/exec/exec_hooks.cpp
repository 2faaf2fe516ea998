// Installs the execution layer into the hooks of the lower layers: the
// element-reference reader for the value layer, the dialogs' hooks, the
// built-in function handlers and the text layer's own value hooks. Called once at start-up (before CompileProgram)
// and by fixtures.
#include "exec/exec_hooks.h"

#include <string>

#include "exec/builtin_functions.h"
#include "exec/dialog_hooks.h"
#include "language/value.h"
#include "text/cursor_gap.h"
#include "text/window.h"

namespace vdx {

namespace {

// Element references read the bytes of the search window's current block.
Status ReadMatchText(uint16_t start, uint16_t length, std::string* out) {
  out->clear();
  Window* w = SearchWindow();
  if (w == nullptr || w->pointer == nullptr) return kErrElementNotFound;
  CloseCursorGap();  // the offsets are those of the text without it
  const uint8_t* block = w->pointer - w->offset;
  uint32_t used = static_cast<uint32_t>(w->offset) + w->ahead;
  if (start > used) return kErrElementNotFound;
  uint32_t n = length;
  if (start + n > used) n = used - start;
  out->assign(reinterpret_cast<const char*>(block) + start, n);
  return kOk;
}

}  // namespace

void InstallExecHooks() {
  g_value_hooks.read_match_text = ReadMatchText;
  InstallDialogHooks();
  InstallBuiltinFunctions();
  InstallTextHooks();
}

}  // namespace vdx
