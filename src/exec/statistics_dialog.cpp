// Statistics report of a closing file window.
#include "exec/statistics_dialog.h"

namespace vdx {

void StatisticsReport() {}

}  // namespace vdx
