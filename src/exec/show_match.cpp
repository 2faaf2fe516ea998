// Match, context and position display.
#include "exec/show_match.h"

namespace vdx {

ViewSettings g_view;

void ResetViewSettings() { g_view = ViewSettings{}; }

void ShowMatch(uint16_t, const char*, uint16_t) {}
void ShowContext(int32_t) {}
void ShowPosition() {}

}  // namespace vdx
